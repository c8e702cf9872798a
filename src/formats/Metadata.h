#pragma once
// What a photo carries besides its pixels: the date it was taken, the camera, the
// place, the author, keywords and its colour profile. The readers keep these blocks
// as bytes beside the picture; exiv2 parses them from memory (never the file) and
// builds the blocks a writer embeds, changed to tell the truth about the new file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrix {

// A PNG text chunk (tEXt, zTXt or iTXt), its text in UTF-8.
struct TTextEntry {
    std::string Keyword;
    std::string Text;
    bool operator==(const TTextEntry&) const = default;
};

struct TPictureMetadata {
    std::vector<std::uint8_t> Exif; // a TIFF structure, from its byte-order mark on
    std::vector<std::uint8_t> Xmp;  // the XMP packet
    // JPEG's extended XMP: the whole extension, and the 32 hex digits that name it
    // in the packet (the digest of those very bytes, so they travel unchanged).
    std::vector<std::uint8_t> XmpExtended;
    std::string XmpExtendedGuid;
    std::vector<std::uint8_t> Iptc; // IPTC records as a JPEG's Photoshop block holds them
    std::vector<std::uint8_t> Icc;  // the colour profile
    std::vector<TTextEntry> Text;   // PNG's text chunks other than the XMP packet
    // The EXIF orientation the pixels still need: 1, as the readers turn pictures
    // upright, unless they were asked to keep the stored pixels.
    int Orientation = 1;
    // The JFIF header's density in dots per inch; 0 when it states none or only an
    // aspect ratio. A JPEG may carry its resolution there rather than in its EXIF.
    double JfifDotsPerInch = 0;

    bool Empty() const {
        return Exif.empty() && Xmp.empty() && XmpExtended.empty() && Iptc.empty() && Icc.empty() &&
               Text.empty();
    }
    bool operator==(const TPictureMetadata&) const = default;
};

// Caps on what a block may take. A JPEG segment holds 64 KiB less its own headers,
// which bounds EXIF, IPTC and the XMP packet; the rest are bounded here. A block
// beyond its cap is dropped and the picture still opens.
inline constexpr std::size_t MaxSegmentBlock = 65502;
inline constexpr std::size_t MaxXmpExtended = std::size_t(4) << 20;
inline constexpr std::size_t MaxIccProfile = std::size_t(4) << 20;
inline constexpr std::size_t MaxTextTotal = std::size_t(1) << 20;

// The blocks for a new file of width x height made from the picture kept: EXIF with
// the orientation the pixels need (1 for an upright picture), the size fields the picture's own, no
// preview thumbnail, the software and the modification date ours; XMP likewise; the GPS position
// gone in both when asked. A block exiv2 cannot parse is left out.
TPictureMetadata MetadataToWrite(const TPictureMetadata& kept, int width, int height,
                                 bool stripGps);

// Keeps only what exiv2 can parse of a reader's EXIF, XMP and IPTC blocks, and a
// colour profile whose header agrees with its size.
void DropDamagedBlocks(TPictureMetadata& metadata);

// The Orientation tag (1..8) of an EXIF block (a TIFF structure); 1 (as stored) for
// anything absent, damaged or out of range.
int ExifOrientation(std::span<const std::uint8_t> exif);

// The resolution the picture was meant to print at, in dots per inch: the EXIF's
// horizontal resolution in its unit, else the JFIF density; 0 when neither gives one.
double DotsPerInch(const TPictureMetadata& metadata);

// A TIFF file's camera data (its EXIF and GPS directories and the picture's
// description, maker and dates of its first directory) as an EXIF block of its own;
// empty when it has none or exiv2 cannot read the file.
std::vector<std::uint8_t> ExifOfTiff(std::span<const std::uint8_t> file);

// An EXIF block's camera data as a TIFF file of ours carries it. Its EXIF, GPS and
// interoperability directories are laid out, little-endian, as the file's first bytes:
// the writer starts the file with Head (whose header it then overwrites with its own),
// so the offsets inside are already the file's, and points its first directory at
// ExifDirectory and GpsDirectory (0: none). The descriptive texts of the block's first
// directory (make, model, date, author...) become the file's own tags. The block's
// layout tags (size, strips, thumbnail, orientation) are left out: they describe the
// file the block came from. Nothing at all for a block exiv2 cannot parse.
struct TTiffExif {
    std::vector<std::uint8_t> Head;
    std::uint32_t ExifDirectory = 0, GpsDirectory = 0;
    std::vector<std::pair<std::uint16_t, std::string>> Texts; // the tag and its text
};
TTiffExif TiffExifOf(std::span<const std::uint8_t> exif);

// "Tavrix <version>", the software field of the files we write.
std::string SoftwareName();

} // namespace tavrix
