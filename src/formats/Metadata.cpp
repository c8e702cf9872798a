/*
 * Checks, rewrites and reads the EXIF, XMP, IPTC and colour profile blocks that travel with a
 * picture. Blocks stay raw bytes between calls; each function parses what it needs with exiv2,
 * inside Guarded, and turns failure into an empty or neutral result. DropDamagedBlocks filters
 * what was read, and MetadataToWrite makes blocks that are true for the file about to be written.
 * ExifOfTiff and TiffExifOf carry camera data out of a TIFF file and back towards one, while
 * ExifOrientation and DotsPerInch read single facts.
 */
#include "Metadata.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrix {

namespace {

// The XMP toolkit keeps one registry of namespaces for the whole process; exiv2
// asks the caller for a lock around its use, since readers and writers run on
// workers (and the quality dialog's size on one more).
std::recursive_mutex XmpLock;

// exiv2 calls this with true before it uses the toolkit and with false afterwards, so each lock
// has its unlock on the same thread.
void LockXmp(void*, bool lock) {
    if (lock)
        XmpLock.lock();
    else
        XmpLock.unlock();
}

// Runs the setup once, however many workers arrive together; the others wait until it is finished,
// so none parses XMP before the lock is installed.
void PrepareLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Its warnings about odd blocks would land on the user's terminal; a block it
        // cannot read is simply not kept.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmp, nullptr);
    });
}

// The one door to exiv2. It throws on bad data, and a photo must never fail to open
// or save over its metadata: whatever it throws means "no metadata".
template <class TWork> auto Guarded(TWork&& work) -> std::optional<decltype(work())> {
    PrepareLibrary();
    try {
        // Work reports its own failures by throwing as well, so a bad return code from exiv2 and
        // an exception end the same way, in nullopt.
        return work();
    } catch (...) {
        return std::nullopt;
    }
}

// Empty and oversized blocks are turned away before exiv2 sees them. The byte order found is
// handed back through order, so that ExifToWrite can encode in the same one.
std::optional<Exiv2::ExifData> ParseExif(std::span<const std::uint8_t> block,
                                         Exiv2::ByteOrder& order) {
    if (block.empty() || block.size() > MaxSegmentBlock) return std::nullopt;
    return Guarded([&] {
        Exiv2::ExifData exif;
        order = Exiv2::ExifParser::decode(exif, block.data(), std::uint32_t(block.size()));
        // decode reports a missing header by its return value, so it is turned into a throw for
        // Guarded to catch.
        if (order == Exiv2::invalidByteOrder) throw std::runtime_error("no TIFF header");
        return exif;
    });
}

std::optional<Exiv2::XmpData> ParseXmp(const std::vector<std::uint8_t>& block) {
    if (block.empty() || block.size() > MaxSegmentBlock) return std::nullopt;
    return Guarded([&] {
        Exiv2::XmpData xmp;
        // decode returns a code for a damaged packet instead of throwing; without this test a
        // half-read packet would count as good.
        if (Exiv2::XmpParser::decode(xmp, std::string(block.begin(), block.end())) != 0)
            throw std::runtime_error("damaged XMP");
        return xmp;
    });
}

// A block that decodes without error but holds no entries also counts as not parsing.
bool IptcParses(const std::vector<std::uint8_t>& block) {
    if (block.empty() || block.size() > MaxSegmentBlock) return false;
    return Guarded([&] {
               Exiv2::IptcData iptc;
               return Exiv2::IptcParser::decode(iptc, block.data(), std::uint32_t(block.size())) ==
                          0 &&
                      !iptc.empty();
           })
        .value_or(false);
}

// A profile's first four bytes give its size; anything else is not a profile.
bool IccLooksWhole(const std::vector<std::uint8_t>& icc) {
    // The size test comes first, so the bytes indexed below, up to 39, exist.
    if (icc.size() < 132 || icc.size() > MaxIccProfile) return false;
    const std::uint32_t declared = std::uint32_t(icc[0]) << 24 | std::uint32_t(icc[1]) << 16 |
                                   std::uint32_t(icc[2]) << 8 | icc[3];
    // The declared size must match exactly, so a profile cut short or with bytes after its end is
    // refused, as is one without the "acsp" signature.
    return declared == icc.size() && icc[36] == 'a' && icc[37] == 'c' && icc[38] == 's' &&
           icc[39] == 'p';
}

// Erases every key for which drop says so.
template <class TData, class TDrop> void EraseWhere(TData& data, TDrop drop) {
    // erase returns the iterator after the erased entry; stepping on again would skip that one,
    // and the old iterator is no longer valid.
    for (auto i = data.begin(); i != data.end();)
        i = drop(*i) ? data.erase(i) : std::next(i);
}

// Indexing the data by key would add a missing entry. This changes only what the block already
// states.
template <class TKey, class TData, class TValue>
void SetIfPresent(TData& data, const char* key, TValue value) {
    auto found = data.findKey(TKey(key));
    if (found != data.end()) *found = value;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The _r form fills the caller's own struct. Plain localtime shares one static buffer, which
    // saves on several workers could overwrite for each other.
    localtime_r(&now, &local);
    return local;
}

// Rewrites the fields that an edit makes untrue and leaves the rest of the block's entries as they
// were. If parsing or encoding fails, the result is empty: the file then has no EXIF block, not an
// outdated one.
std::vector<std::uint8_t> ExifToWrite(const std::vector<std::uint8_t>& block, int orientation,
                                      int width, int height, bool stripGps, const std::tm& now) {
    Exiv2::ByteOrder order = Exiv2::bigEndian;
    std::optional<Exiv2::ExifData> parsed = ParseExif(block, order);
    if (!parsed) return {};
    return Guarded([&] {
               Exiv2::ExifData& exif = *parsed;
               // The preview shows the photo as it was before the edit.
               Exiv2::ExifThumb(exif).erase();
               if (stripGps)
                   EraseWhere(exif, [](const Exiv2::Exifdatum& d) {
                       // The position is a directory of its own plus the tag in the first
                       // directory that points to it; both are erased.
                       return d.groupName() == "GPSInfo" || d.key() == "Exif.Image.GPSTag";
                   });
               // Indexing adds the tag when it is missing, so orientation and pixel size are
               // stated in each block written.
               exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
               exif["Exif.Photo.PixelXDimension"] = std::uint32_t(width);
               exif["Exif.Photo.PixelYDimension"] = std::uint32_t(height);
               // These two are only corrected where present, never added.
               SetIfPresent<Exiv2::ExifKey>(exif, "Exif.Image.ImageWidth", std::uint32_t(width));
               SetIfPresent<Exiv2::ExifKey>(exif, "Exif.Image.ImageLength", std::uint32_t(height));
               exif["Exif.Image.Software"] = SoftwareName();
               char date[32];
               // EXIF puts colons between the parts of the date too. Only the time of change is
               // set; the time the photo was taken is a different tag and stays.
               std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &now);
               exif["Exif.Image.DateTime"] = std::string(date);
               Exiv2::Blob blob;
               Exiv2::ExifParser::encode(blob, order, exif);
               // The entries added above can push a block over the limit even though it was within
               // it when read.
               if (blob.size() > MaxSegmentBlock) throw std::runtime_error("too large");
               return std::vector<std::uint8_t>(blob.begin(), blob.end());
           })
        .value_or(std::vector<std::uint8_t>{});
}

// The XMP counterpart of ExifToWrite, with one difference: nothing is added. Orientation, size and
// date are corrected only where the packet has them, and as text, the way XMP stores values.
std::vector<std::uint8_t> XmpToWrite(const std::vector<std::uint8_t>& block, int orientation,
                                     int width, int height, bool stripGps, const std::tm& now) {
    std::optional<Exiv2::XmpData> parsed = ParseXmp(block);
    if (!parsed) return {};
    return Guarded([&] {
               Exiv2::XmpData& xmp = *parsed;
               EraseWhere(xmp, [stripGps](const Exiv2::Xmpdatum& d) {
                   const std::string key = d.key();
                   // Matches by prefix, because a thumbnail list and its nested items each have a
                   // key of their own that starts with the same name.
                   return key.rfind("Xmp.xmp.Thumbnails", 0) == 0 ||
                          (stripGps && key.rfind("Xmp.exif.GPS", 0) == 0);
               });
               SetIfPresent<Exiv2::XmpKey>(xmp, "Xmp.tiff.Orientation",
                                           std::to_string(orientation));
               SetIfPresent<Exiv2::XmpKey>(xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
               SetIfPresent<Exiv2::XmpKey>(xmp, "Xmp.tiff.ImageLength", std::to_string(height));
               SetIfPresent<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
               SetIfPresent<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
               char date[32];
               // XMP dates follow ISO 8601, unlike the EXIF form above. No time zone is written.
               std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &now);
               SetIfPresent<Exiv2::XmpKey>(xmp, "Xmp.xmp.ModifyDate", std::string(date));
               std::string packet;
               if (Exiv2::XmpParser::encode(packet, xmp) != 0 || packet.size() > MaxSegmentBlock)
                   throw std::runtime_error("cannot write XMP");
               return std::vector<std::uint8_t>(packet.begin(), packet.end());
           })
        .value_or(std::vector<std::uint8_t>{});
}

// The tags of a first directory that describe the photo, not the file's layout: a
// TIFF file keeps them among its own, and they travel with the camera data.
struct TDescriptiveTag {
    // The name exiv2 knows the tag by, and its number in a TIFF directory.
    const char* key;
    std::uint16_t tag;
};
// An entry here works in both directions: ExifOfTiff keeps the tag in the block, and TiffExifOf
// hands it out as text for the TIFF file's own directory.
constexpr TDescriptiveTag DescriptiveTags[] = {{"Exif.Image.ImageDescription", 0x010E},
                                               {"Exif.Image.Make", 0x010F},
                                               {"Exif.Image.Model", 0x0110},
                                               {"Exif.Image.DateTime", 0x0132},
                                               {"Exif.Image.Artist", 0x013B},
                                               {"Exif.Image.Copyright", 0x8298}};

bool IsDescriptiveKey(const std::string& key) {
    return std::any_of(std::begin(DescriptiveTags), std::end(DescriptiveTags),
                       [&key](const TDescriptiveTag& d) { return key == d.key; });
}

// The directories a TIFF file points at from its first one: the camera's settings,
// the position, and the interoperability notes of the settings.
bool IsCameraGroup(const std::string& group) {
    // ExifOfTiff needs at least one entry from these groups to return a block at all, and
    // TiffExifOf keeps nothing else in the block it lays out.
    return group == "Photo" || group == "GPSInfo" || group == "Iop";
}

} // namespace

std::string SoftwareName() {
    // The two literals are joined at compile time, so TAVRIX_VERSION must be defined as a quoted
    // string.
    return "Tavrix " TAVRIX_VERSION;
}

// Parsing is only a test here: a block that passes keeps its bytes exactly, and one that fails is
// emptied without touching the others. XMP must be judged before its extension, which depends on
// it.
void DropDamagedBlocks(TPictureMetadata& metadata) {
    Exiv2::ByteOrder order = Exiv2::bigEndian;
    if (!ParseExif(metadata.Exif, order)) metadata.Exif.clear();
    if (!ParseXmp(metadata.Xmp)) metadata.Xmp.clear();
    // An extension belongs to its packet: without one it names nothing.
    if (metadata.Xmp.empty() || metadata.XmpExtended.size() > MaxXmpExtended ||
        metadata.XmpExtendedGuid.size() != 32) {
        // Bytes and identifier are cleared together, since neither means anything without the
        // other.
        metadata.XmpExtended.clear();
        metadata.XmpExtendedGuid.clear();
    }
    if (!IptcParses(metadata.Iptc)) metadata.Iptc.clear();
    if (!IccLooksWhole(metadata.Icc)) metadata.Icc.clear();
}

// Makes a new set of blocks for a file of the given size and leaves kept unchanged, so the same
// metadata can serve several saves. EXIF and XMP are rewritten; IPTC and the profile are copied as
// they are if they still pass their tests.
TPictureMetadata MetadataToWrite(const TPictureMetadata& kept, int width, int height,
                                 bool stripGps) {
    // Read once, so that EXIF and XMP state the same second.
    const std::tm now = LocalNow();
    TPictureMetadata out;
    // EXIF defines orientations 1 to 8; anything else, such as 0 or 9, is written as 1, upright.
    const int orientation = kept.Orientation >= 1 && kept.Orientation <= 8 ? kept.Orientation : 1;
    out.Orientation = orientation;
    out.Exif = ExifToWrite(kept.Exif, orientation, width, height, stripGps, now);
    out.Xmp = XmpToWrite(kept.Xmp, orientation, width, height, stripGps, now);
    // The extension is named by the packet, so it is dropped when the packet could not be
    // rewritten.
    if (!out.Xmp.empty()) {
        out.XmpExtended = kept.XmpExtended;
        out.XmpExtendedGuid = kept.XmpExtendedGuid;
    }
    if (IptcParses(kept.Iptc)) out.Iptc = kept.Iptc;
    if (IccLooksWhole(kept.Icc)) out.Icc = kept.Icc;
    out.Text = kept.Text;
    return out;
}

// Makes an EXIF block out of a TIFF file's own directories: decodes the whole file, erases what
// describes its layout and encodes the rest. The size limit is there because the decoder takes a
// 32-bit length.
std::vector<std::uint8_t> ExifOfTiff(std::span<const std::uint8_t> file) {
    if (file.empty() || file.size() > UINT32_MAX) return {};
    return Guarded([&] {
               Exiv2::ExifData exif;
               Exiv2::IptcData iptc;
               Exiv2::XmpData xmp;
               const Exiv2::ByteOrder order = Exiv2::TiffParser::decode(
                   exif, iptc, xmp, file.data(), std::uint32_t(file.size()));
               if (order == Exiv2::invalidByteOrder) return std::vector<std::uint8_t>{};
               // The first directory also describes the file's own layout (size,
               // strips, samples), which belongs to the file read, not to the block.
               bool camera = false;
               // The test does two jobs in one pass: it picks what to erase and notes whether a
               // camera directory was seen. The flag is valid only once the whole pass is over.
               EraseWhere(exif, [&camera](const Exiv2::Exifdatum& d) {
                   if (IsCameraGroup(d.groupName())) {
                       camera = true;
                       return false;
                   }
                   const std::string key = d.key();
                   // Orientation is kept as well, though it is not in DescriptiveTags:
                   // ExifOrientation looks for it in the block.
                   return !IsDescriptiveKey(key) && key != "Exif.Image.Orientation";
               });
               // A plain scan says nothing its own tags do not.
               if (!camera) return std::vector<std::uint8_t>{};
               Exiv2::Blob blob;
               // Encoded in the byte order of the TIFF file it came from.
               Exiv2::ExifParser::encode(blob, order, exif);
               if (blob.size() > MaxSegmentBlock) return std::vector<std::uint8_t>{};
               return std::vector<std::uint8_t>(blob.begin(), blob.end());
           })
        .value_or(std::vector<std::uint8_t>{});
}

// Splits an EXIF block into what a TIFF file needs: the descriptive texts, and a block with only
// the camera directories together with the offsets where those begin. The offsets come from
// encoding the block and then decoding it again. Any throw on the way gives up the whole result,
// texts included.
TTiffExif TiffExifOf(std::span<const std::uint8_t> exif) {
    Exiv2::ByteOrder order = Exiv2::littleEndian;
    std::optional<Exiv2::ExifData> parsed = ParseExif(exif, order);
    if (!parsed) return {};
    return Guarded([&] {
               Exiv2::ExifData& data = *parsed;
               TTiffExif out;
               for (const TDescriptiveTag& d : DescriptiveTags) {
                   // Must run before the erasing below, which removes these first-directory tags.
                   // Entries that are empty or not ASCII are passed over.
                   const auto found = data.findKey(Exiv2::ExifKey(d.key));
                   if (found != data.end() && found->typeId() == Exiv2::asciiString &&
                       !found->toString().empty())
                       out.Texts.emplace_back(d.tag, found->toString());
               }
               EraseWhere(data,
                          [](const Exiv2::Exifdatum& d) { return !IsCameraGroup(d.groupName()); });
               // With no camera directories the texts are the whole answer, and Head stays empty.
               if (data.empty()) return out;
               // The file's own byte order: libtiff is asked to write little-endian too.
               Exiv2::Blob blob;
               Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
               if (blob.size() > MaxSegmentBlock) throw std::runtime_error("too large");
               // Where exiv2 laid the directories out, as its own reader finds them.
               Exiv2::ExifData laidOut;
               // The pointer tags were set by the encoder, so their values are known only from
               // reading its output.
               Exiv2::ExifParser::decode(laidOut, blob.data(), std::uint32_t(blob.size()));
               const auto offset = [&laidOut, &blob](const char* key) {
                   const auto found = laidOut.findKey(Exiv2::ExifKey(key));
                   // A directory that is not there gives 0, which cannot be mistaken for an offset
                   // since the TIFF header occupies the start of the block.
                   if (found == laidOut.end() || found->count() != 1) return std::uint32_t(0);
                   const long at = found->toLong(0);
                   // The header takes the first 8 bytes, so a directory can begin at 8 at the
                   // earliest and must begin before the block ends.
                   if (at < 8 || std::size_t(at) >= blob.size())
                       throw std::runtime_error("a directory outside the block");
                   return std::uint32_t(at);
               };
               out.ExifDirectory = offset("Exif.Image.ExifTag");
               out.GpsDirectory = offset("Exif.Image.GPSTag");
               // The block is handed out only if at least one of its directories can be pointed
               // at.
               if (out.ExifDirectory || out.GpsDirectory) out.Head.assign(blob.begin(), blob.end());
               return out;
           })
        .value_or(TTiffExif{});
}

// Gives a value from 1 to 8, and 1 (upright) for an empty, damaged or unusual block. KeepJpegMoves
// takes the result as the turn already made to the pixels.
int ExifOrientation(std::span<const std::uint8_t> exif) {
    if (exif.empty() || exif.size() > MaxSegmentBlock) return 1;
    return Guarded([&] {
               Exiv2::ExifData data;
               if (Exiv2::ExifParser::decode(data, exif.data(), std::uint32_t(exif.size())) ==
                   Exiv2::invalidByteOrder)
                   return 1;
               const auto found = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
               // Only an unsigned short is accepted, the type EXIF defines for this tag; another
               // type reads as upright.
               if (found == data.end() || found->typeId() != Exiv2::unsignedShort ||
                   found->count() < 1)
                   return 1;
               const long value = found->toLong(0);
               return value >= 1 && value <= 8 ? int(value) : 1;
           })
        .value_or(1);
}

// Prefers the EXIF resolution and falls back to the one from the JFIF header. The result is 0 when
// neither gives a usable value.
double DotsPerInch(const TPictureMetadata& metadata) {
    double exif = 0;
    Exiv2::ByteOrder order;
    if (const auto data = ParseExif(metadata.Exif, order)) {
        exif = Guarded([&] {
                   const auto found = data->findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
                   if (found == data->end() || found->count() < 1) return 0.0;
                   const Exiv2::Rational value = found->toRational(0);
                   // Refuses a zero denominator before the division, and negative values with it.
                   if (value.first <= 0 || value.second <= 0) return 0.0;
                   // Inches unless the block says centimetres (3); "none" (1) states
                   // only an aspect ratio.
                   long unit = 2;
                   const auto unitTag = data->findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
                   if (unitTag != data->end() && unitTag->count() >= 1) unit = unitTag->toLong(0);
                   const double perUnit = double(value.first) / double(value.second);
                   // With 118/1, inches give 118 dots per inch, while centimetres give 118 * 2.54
                   // = 299.72. Other units give 0, so the JFIF value gets its turn.
                   if (unit == 2) return perUnit;
                   if (unit == 3) return perUnit * 2.54;
                   return 0.0;
               }).value_or(0.0);
    }
    // A resolution beyond any printer's is a damaged field, not a request.
    const auto plausible = [](double dpi) { return dpi >= 1 && dpi <= 100000 ? dpi : 0.0; };
    // A value outside 1 to 100000 counts as missing: an EXIF resolution of 0.5 falls through to
    // the JFIF one, which has to pass the same test.
    if (plausible(exif) > 0) return exif;
    return plausible(metadata.JfifDotsPerInch);
}

} // namespace tavrix
