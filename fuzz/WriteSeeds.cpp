// Writes the fuzz targets' seeds into <out>/decode, <out>/skin and <out>/effects:
// the picture fixtures and skin packages of the tree, the hostile files the formats
// tests make, photos carrying metadata, a skin package whose geometry lies, and each effect on a
// small picture. Usage: fuzz_seeds <picture fixtures> <skin packages> <out>
#include "document/EffectCommand.h"
#include "formats/PictureFiles.h"
#include "skin/MySkinEngine.h"
#include "skin/Streams.h"
#include "support/HeifFixtures.h"
#include "support/HostileFiles.h"
#include "support/PhotoFixtures.h"
#include "support/WebpTiffFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tavrix;
using namespace tavrix::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an exception, because nothing
// here tests the stream.
Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file of that name is replaced. A stream that failed to open stays failed through the
// write, so the single test at the end catches both a bad path and a failed write.
void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The regular files of folder whose extension is one of extensions, by name.
std::vector<fs::path> FilesOf(const fs::path& folder, const std::vector<std::string>& extensions) {
    // The extensions carry their dot and are compared exactly, case included. Subfolders are not
    // entered.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && std::find(extensions.begin(), extensions.end(),
                                                 entry.path().extension()) != extensions.end())
            files.push_back(entry.path());
    // A directory is listed in no set order. Sorting gives main the same list on every run, and so
    // the same pairing of effects with pictures.
    std::sort(files.begin(), files.end());
    // An empty result is an error, so a mistyped folder does not pass as a finished run. It also
    // lets main take an index modulo the size of the list.
    if (files.empty()) throw std::runtime_error("no seeds in " + folder.string());
    return files;
}

// The first argument is taken by value, so the caller's own vector stays as it was.
Bytes Append(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void WriteHostilePictures(const fs::path& out) {
    // The starting point of most files below is a valid small picture from which one property is
    // then changed. The reader therefore gets past the signature and the early checks before it
    // meets the lie.
    const Bytes photo = EncodeJpegShape({.width = 64, .height = 64});
    const Bytes progressive = EncodeJpegShape({.progressive = true});
    const Bytes end = {0xFF, 0xD9};
    // The frame claims 65500 x 2048, about 134 million pixels, while the data is that of a small
    // picture. A reader that allocates by the header alone pays for all of them.
    Write(out / "jpeg-huge-frame.jpg", WithJpegSize(EncodeJpegShape({}), 65500, 2048));
    Write(out / "jpeg-progressive-cmyk-huge-frame.jpg",
          WithJpegSize(EncodeJpegShape({.space = JCS_CMYK, .progressive = true}), 65500, 2048));
    // The headers stay whole and only the data from the scan marker on is halved. With the marker
    // at 600 in a file of 1000 bytes, 800 bytes are kept, and the end marker follows them at once.
    const std::size_t sos = FindJpegMarker(photo, 0xDA);
    Write(out / "jpeg-cut-short.jpg",
          Append({photo.begin(), photo.begin() + std::ptrdiff_t(sos + (photo.size() - sos) / 2)},
                 end));
    // The last two bytes are the end marker. It has to come off first, since scans added after it
    // would lie outside the picture; it is put back when the file is written.
    Bytes emptyScans(progressive.begin(), progressive.end() - 2);
    // Each round adds a ten-byte scan header with no coded data behind it. The 300 of them cost
    // only 3000 bytes, yet each one asks the decoder for another scan.
    for (int i = 0; i < 300; ++i)
        emptyScans = Append(emptyScans, {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x10});
    Write(out / "jpeg-empty-scans.jpg", Append(emptyScans, end));

    // One pixel with all 256 palette entries in use: the first channel runs from 0 to 255, so no
    // two entries are equal.
    TBitmap dot(1, 1, pf8bit);
    TPalette full;
    for (int i = 0; i < 256; ++i)
        full.push_back({std::uint8_t(i), std::uint8_t(i / 2), 0});
    dot.SetPalette(full);
    const Bytes gif = EncodePicture(TPictureFormat::Gif, dot);
    Write(out / "gif-huge-screen.gif", WithGifPlacement(gif, 65535, 2048, 0, 0));
    // The image sits on the last pixel of the screen: 65534 + 1 = 65535 across and 2047 + 1 = 2048
    // down. The placement is legal, but honouring it takes the whole screen.
    Write(out / "gif-far-image.gif", WithGifPlacement(gif, 65535, 2048, 65534, 2047));
    // The signature is right, so the bytes reach the BMP reader, but they end inside the 14-byte
    // file header.
    Write(out / "bmp-header-only.bmp", {'B', 'M', 1, 2, 3, 4});
    // HEIC and AVIF kept to 16 x 16: every run of the fuzzer decodes them again.
    const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,
                                            8,   0,   0,   0,   0, 0, 0,   0,   0,  0};
    // Which codecs are present depends on the libheif at hand. Without HEVC these seeds are left
    // out and the run still succeeds, so the set of files can differ between machines.
    if (HaveHeifCodec(heif_compression_HEVC)) {
        const Bytes heic = EncodeHeifShape({.width = 16, .height = 16, .exif = exif});
        const Bytes grid = EncodeHeifShape({.width = 16, .height = 16, .gridWrapper = true});
        Write(out / "heic.heic", heic);
        Write(out / "heic-turned-alpha.heic",
              EncodeHeifShape({.width = 16,
                               .height = 8,
                               .bits = 10,
                               .alpha = true,
                               .orientation = heif_orientation_rotate_90_cw}));
        Write(out / "heic-grid.heic", grid);
        Write(out / "heic-grid-canvas.heic", WithGridCanvas(grid, 60000, 2000));
        // Items 2 and 1 each refer to the other, so a reader that follows references without
        // keeping track of its path would never come to an end.
        Write(out / "heic-loop.heic",
              WithReferences(grid, {{"dimg", 2, 1}, {"dimg", 1, 2}}, 1, "iden"));
        Write(out / "heic-huge.heic", WithHeifSize(heic, 65535, 2048));
    }
    // Asked separately from HEVC, as a libheif may have either codec without the other.
    if (HaveHeifCodec(heif_compression_AV1))
        Write(out / "avif.avif",
              EncodeHeifShape({.width = 16,
                               .height = 16,
                               .codec = heif_compression_AV1,
                               .orientation = heif_orientation_flip_vertically}));
    // Photos with every metadata block the readers keep, as exiv2 writes them.
    for (const TPictureFormat format :
         {TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::Tiff}) {
        // The extension is what keeps the three files apart; the stem is the same for each format.
        const std::string path = (out / "photo-with-metadata").string() + ExtensionOf(format);
        // The picture has to be on disk first, because the metadata is added to the file at this
        // path.
        WritePictureFile(format, TBitmap(16, 8, pf24bit), path);
        AddPhotoMetadata(path, {.Thumbnail = false});
    }
    // WebP as libwebp writes it, still and animated, and with metadata chunks as our
    // writer lays them out.
    const Bytes rgba = RgbaPattern(12, 9, true);
    Write(out / "webp-lossy-alpha.webp", LibraryWebp(rgba, 12, 9, 70));
    Write(out / "webp-lossless-alpha.webp", LibraryWebp(rgba, 12, 9, -1));
    Write(out / "webp-animated.webp", LibraryAnimation(10, 6, {0xFFFF0000u, 0xFF00FF00u}));
    TPictureMetadata blocks;
    // Four bytes, the shortest element that is still well-formed XML, are enough to make the block
    // non-empty.
    blocks.Xmp = {'<', 'x', '/', '>'};
    Write(out / "webp-with-xmp.webp",
          EncodePicture(TPictureFormat::Webp, TBitmap(6, 4), {.Quality = 50}, &blocks));
    // TIFF in the layouts the reader tells apart, small.
    const TTiffShape tiffs[] = {
        {.width = 9,
         .height = 5,
         .bits = 1,
         .samples = 1,
         .photometric = PHOTOMETRIC_MINISWHITE,
         .compression = COMPRESSION_CCITTFAX4},
        {.width = 9,
         .height = 5,
         .bits = 16,
         .samples = 1,
         .photometric = PHOTOMETRIC_MINISBLACK,
         .compression = COMPRESSION_ADOBE_DEFLATE},
        {.width = 20,
         .height = 5,
         .bits = 4,
         .samples = 1,
         .photometric = PHOTOMETRIC_PALETTE,
         .tile = 16},
        {.width = 9,
         .height = 5,
         .samples = 4,
         .compression = COMPRESSION_LZW,
         .extra = EXTRASAMPLE_UNASSALPHA,
         .orientation = 6},
        {.width = 9,
         .height = 5,
         .samples = 4,
         .photometric = PHOTOMETRIC_SEPARATED,
         .compression = COMPRESSION_PACKBITS},
        {.width = 9, .height = 5, .planar = PLANARCONFIG_SEPARATE, .pages = 2},
    };
    // The number is the shape's place in the table, from tiff-layout-1.tif to tiff-layout-6.tif,
    // so inserting a shape renames those after it. The odd sizes are useful: 9 pixels of 1 bit
    // need two bytes with 7 bits to spare, and 20 pixels in tiles of 16 leave 4 columns in the
    // second tile.
    int n = 0;
    for (const TTiffShape& shape : tiffs)
        Write(out / ("tiff-layout-" + std::to_string(++n) + ".tif"), LibraryTiff(shape));
}

// An 8 x 8 picture with elements wider than it, margins wider than the element, more
// states than pixels and a rectangle standing on its head.
void WriteLyingSkin(const fs::path& out) {
    // Every rectangle below is measured against these 8 x 8 pixels. BUTTON claims a width of 800,
    // PANEL has margins of 6 + 6 = 12 in a width of 8, and PROGRESS starts at -4, so only a 4 x 4
    // corner of it lies on the picture. Of the 1000 states of CHECKBOX the skin fuzzer draws none
    // above 9.
    TBitmap picture(8, 8);
    const std::vector<TMySkinElement> elements = {
        {u"BUTTON", {0, 0, 800, 8}, 4, {2, 2, 2, 2}},    {u"PANEL", {0, 0, 8, 8}, 1, {6, 6, 6, 6}},
        {u"CHECKBOX", {0, 0, 8, 8}, 1000, {0, 0, 0, 0}}, {u"SPIN", {8, 8, 0, 0}, 2, {1, 1, 1, 1}},
        {u"PROGRESS", {-4, -4, 4, 4}, 1, {0, 0, 0, 0}},
    };
    TMySkinColors colors;
    TMemoryStream stream;
    WriteSkinPackage(stream, elements, picture, colors);
    Write(out / "lying.skin", stream.Bytes());
}

} // namespace

int main(int argc, char** argv) {
    // A wrong call returns 2 and a failure during the work returns 1, so a script can tell them
    // apart.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <picture fixtures> <skin packages> <out>\n", argv[0]);
        return 2;
    }
    // The filesystem calls below are the throwing kind, so a failed copy ends in the handler just
    // like the errors thrown above. Seeds written before the failure stay on disk.
    try {
        const fs::path fixtures = argv[1], packages = argv[2], out = argv[3];
        // Everything under the output folder is deleted, so it must hold nothing worth keeping,
        // the two input folders least of all. The emptying is needed: copy_file refuses to
        // overwrite, and a second run would otherwise fail on its first picture.
        fs::remove_all(out);
        for (const char* target : {"decode", "skin", "effects"})
            fs::create_directories(out / target);

        // Taken from the format table, so fixtures of a newly added format are picked up without a
        // change here.
        std::vector<std::string> extensions;
        for (const TPictureFormatRow& row : PictureFormats())
            extensions.insert(extensions.end(), row.Extensions.begin(), row.Extensions.end());
        const std::vector<fs::path> pictures = FilesOf(fixtures, extensions);
        for (const fs::path& picture : pictures)
            fs::copy_file(picture, out / "decode" / picture.filename());
        // Comes after the copies because Write replaces a file of the same name, while copy_file
        // would throw on one.
        WriteHostilePictures(out / "decode");

        for (const fs::path& package : FilesOf(packages, {".skin"}))
            fs::copy_file(package, out / "skin" / package.filename());
        WriteLyingSkin(out / "skin");

        // Every command once, each on the next fixture, so that every pixel format
        // meets some effect; the three value bytes sit mid-range.
        const auto commands = EffectCommands();
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // These are the four bytes the effects fuzzer cuts off the front: the command's index,
            // then three values. On a slider from -100 to 100 they give 0, -50 and 56, for
            // instance -100 + 128 * 200 / 255 = 0. The index fits its byte for up to 256 commands.
            const Bytes head = {std::uint8_t(i), 128, 64, 200};
            const fs::path& picture = pictures[i % pictures.size()];
            // The command's Id in the name keeps the files apart when there are more commands than
            // pictures and a fixture comes round again.
            Write(out / "effects" /
                      (std::string(commands[i].Id) + "-" + picture.filename().string()),
                  Append(head, ReadAll(picture)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
