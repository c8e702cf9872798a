/*
 * Produces sample pictures as byte vectors, and turns such vectors back into 24-bit bitmaps or a
 * text listing. RgbaPattern supplies the pixels that LibraryWebp encodes, while LibraryTiff
 * computes its own samples from a TTiffShape. The WebP half works wholly in memory. The TIFF half
 * passes through scratch files named by TiffScratchPath, and each function removes its own before
 * it returns. Those names hold only the process id and a purpose, so two simultaneous calls of one
 * TIFF function in the same process would meet in the same file.
 */
#pragma once
// WebP and TIFF files written at test time by libwebp and libtiff themselves, and
// the pixels those libraries' own decoders give for them.
#include "ScratchFiles.h"
#include "formats/PictureFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace tavrix::test {

using Bytes = std::vector<std::uint8_t>;

// Red, green, blue, alpha of every pixel, top row first.
inline Bytes RgbaPattern(int width, int height, bool alpha, int seed = 0) {
    Bytes rgba(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // Colours wrap modulo 256: at x = 37 red is 259, stored as 3. The seed shifts red and
            // green by different amounts and leaves blue alone.
            p[0] = std::uint8_t(x * 7 + seed);
            p[1] = std::uint8_t(y * 11 + 2 * seed);
            p[2] = std::uint8_t((x + y) * 5);
            // The ramp runs from 0 in the left column to 255 in the right one; a width of 5 gives
            // 0, 63, 127, 191, 255. The max keeps a width of 1 from dividing by zero, and that
            // single column gets alpha 0.
            p[3] = alpha ? std::uint8_t(x * 255 / std::max(1, width - 1)) : 255;
        }
    return rgba;
}

// quality < 0: lossless.
inline Bytes LibraryWebp(const Bytes& rgba, int width, int height, float quality) {
    std::uint8_t* out = nullptr;
    // The simple lossless call runs with libwebp's "exact" setting off, so colours under alpha 0
    // may change in the file. Compare such pixels only after they are laid over a background.
    const std::size_t size =
        quality < 0 ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                    : WebPEncodeRGBA(rgba.data(), width, height, width * 4, quality, &out);
    // The library allocated the buffer, so the bytes are copied out before WebPFree releases it.
    Bytes file(out, out + size);
    WebPFree(out);
    return file;
}

// An animation of frames, each a whole canvas of one colour (RGBA, alpha 255).
inline Bytes LibraryAnimation(int width, int height, const std::vector<std::uint32_t>& colours) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    // Lossless frames make each colour come back from a decoder exactly as given.
    config.lossless = 1;
    int timestamp = 0;
    for (const std::uint32_t colour : colours) {
        WebPPicture frame;
        WebPPictureInit(&frame);
        // use_argb must be set before the allocation: it makes libwebp allocate the argb plane
        // that the loop below fills instead of YUV planes. The alpha sits in the top byte of each
        // value, so opaque red is 0xFFFF0000.
        frame.width = width, frame.height = height, frame.use_argb = 1;
        WebPPictureAlloc(&frame);
        for (int i = 0; i < width * height; ++i)
            frame.argb[i] = colour;
        WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
        WebPPictureFree(&frame);
        timestamp += 40;
    }
    // A null frame ends the stream, and its timestamp gives the last frame its duration. Three
    // colours start at 0, 40 and 80 ms and end at 120.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    Bytes file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return file;
}

// libwebp's own decoding, laid over white.
inline TBitmap LibraryWebpPixels(const Bytes& file) {
    int width = 0, height = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
    TBitmap picture(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p =
                rgba + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            std::uint8_t* out = picture.Row(y) + 3 * x;
            // libwebp gives plain, not premultiplied, colours, so each is weighted by its alpha
            // here; the 127 rounds to nearest. Colour 10 at alpha 200 gives 2000 + 14025 = 16025,
            // or 62.8 after the division, stored as 63. The index 2 - c turns red, green, blue
            // into the bitmap's blue, green, red.
            for (int c = 0; c < 3; ++c)
                out[2 - c] = std::uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
        }
    WebPFree(rgba);
    return picture;
}

// libtiff's own file functions go through a file; one per process and purpose,
// gone once read.
inline std::string TiffScratchPath(const char* purpose) {
    return (std::filesystem::temp_directory_path() /
            ("tavrix-" + std::to_string(::getpid()) + "-" + purpose + ".tif"))
        .string();
}

// A TIFF layout for libtiff to write; the samples come from a pattern.
struct TTiffShape {
    int width = 24, height = 17;
    // samples counts the extra sample too, so RGB with alpha needs 4 here and a kind in extra.
    std::uint16_t bits = 8, samples = 3;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t extra = 0; // the kind of the one extra sample, when samples say so
    int tile = 0;            // tile side (a multiple of 16); 0 for strips
    // Used only when tile is 0. The default height of 17 makes strips of 5, 5, 5 and 2 rows, so
    // the short last strip is covered.
    int rowsPerStrip = 5;
    // Only written as a tag; the samples are laid down in the same order whatever it says.
    int orientation = 1;
    int pages = 1;
};

inline Bytes LibraryTiff(const TTiffShape& s) {
    const std::string path = TiffScratchPath("written");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // Every tag is set again for each page, because TIFFWriteDirectory ends the current directory
    // and starts an empty one.
    for (int page = 0; page < s.pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(s.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(s.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, std::uint16_t(s.orientation));
        // Kind 0 leaves the tag out altogether, so an extra sample marked as unspecified can't be
        // asked for through this field.
        if (s.extra) {
            const std::uint16_t kinds[] = {s.extra};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
        }
        if (s.pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, std::uint16_t(page), std::uint16_t(s.pages));
        }
        std::vector<std::uint16_t> map[3];
        if (s.photometric == PHOTOMETRIC_PALETTE) {
            // libtiff takes 1 << bits entries from each of the three tables, so their length has
            // to follow the depth set above. Entry 10 of the green table is (10 * 100 + 9000) * 3
            // = 30000; larger results wrap at 65536.
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 1 << s.bits; ++i)
                    map[c].push_back(std::uint16_t((i * (40 + 60 * c) + 9000 * c) * 3 % 65536));
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        // Separate planes hold one sample per pixel each and are written one after another;
        // otherwise a single plane holds all samples side by side.
        const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
        const int perPixel = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples;
        // Rows are padded to whole bytes: 17 pixels of one 1-bit sample take (17 + 7) / 8 = 3
        // bytes, and 24 pixels of three 8-bit samples take 72.
        const std::size_t rowBytes = (std::size_t(s.width) * perPixel * s.bits + 7) / 8;
        // A pattern that reaches every sample value the depth has, page by page.
        const auto fill = [&](Bytes& row, int y, int plane) {
            // This fills packed bytes rather than samples, so it serves every bit depth unchanged.
            // Byte 2 of row 1 in the first plane and page is 26 + 29 = 55.
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = std::uint8_t(i * 13 + std::size_t(y) * 29 + std::size_t(plane) * 71 +
                                      std::size_t(page) * 101);
        };
        if (s.tile) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(s.tile));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(s.tile));
            const std::size_t tileRow = (std::size_t(s.tile) * perPixel * s.bits + 7) / 8;
            // The plane is built whole with the same rows as the strip branch and then cut up, so
            // a tiled and a stripped file of one shape hold the same picture.
            Bytes whole(rowBytes * std::size_t(s.height)), row(rowBytes);
            for (int plane = 0; plane < planes; ++plane) {
                for (int y = 0; y < s.height; ++y) {
                    fill(row, y, plane);
                    std::copy(row.begin(), row.end(), whole.begin() + std::ptrdiff_t(rowBytes * y));
                }
                for (int ty = 0; ty < s.height; ty += s.tile)
                    for (int tx = 0; tx < s.width; tx += s.tile) {
                        // Tiles are stored at full size even where they overhang the picture, and
                        // the overhang stays zero. A 24 by 17 picture in tiles of 16 needs four
                        // per plane; the right ones hold 8 picture columns, the lower ones a
                        // single row.
                        Bytes tile(tileRow * std::size_t(s.tile), 0);
                        // The division leaves no remainder because tx is a multiple of 16: at tx =
                        // 16 with three 8-bit samples the tile starts at byte 48.
                        const std::size_t from = std::size_t(tx) * perPixel * s.bits / 8;
                        for (int r = 0; r < s.tile && ty + r < s.height; ++r)
                            for (std::size_t b = 0; b < tileRow && from + b < rowBytes; ++b)
                                tile[std::size_t(r) * tileRow + b] =
                                    whole[std::size_t(ty + r) * rowBytes + from + b];
                        TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0,
                                      std::uint16_t(plane));
                    }
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.rowsPerStrip));
            Bytes row(rowBytes);
            for (int plane = 0; plane < planes; ++plane)
                for (int y = 0; y < s.height; ++y) {
                    fill(row, y, plane);
                    TIFFWriteScanline(tif, row.data(), std::uint32_t(y), std::uint16_t(plane));
                }
        }
        TIFFWriteDirectory(tif);
    }
    // Closing comes before reading back, so that everything libtiff still buffers is in the file.
    TIFFClose(tif);
    Bytes file = ReadBytes(path);
    std::filesystem::remove(path);
    return file;
}

// libtiff's own conversion to RGBA of the first page, rows as stored, laid over white.
inline TBitmap LibraryTiffPixels(const Bytes& file) {
    const std::string path = TiffScratchPath("read");
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before TIFFOpen looks for them.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    std::filesystem::remove(path); // the open file stays readable
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    TIFFRGBAImage image;
    char reason[1024];
    TIFFRGBAImageBegin(&image, tif, 1, reason);
    // Asking for the orientation the file already has stops libtiff from flipping the rows into
    // its default, bottom row first. It must be set between Begin and Get.
    image.req_orientation = image.orientation;
    TIFFRGBAImageGet(&image, raster.data(), width, height);
    TIFFRGBAImageEnd(&image);
    TIFFClose(tif);
    TBitmap picture(int(width), int(height), pf24bit);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = raster[y * width + x];
            const unsigned a = TIFFGetA(p);
            std::uint8_t* out = picture.Row(int(y)) + 3 * x;
            // libtiff's raster is already multiplied by alpha, so white only adds 255 - a: a blue
            // of 64 at alpha 128 gives 191. The cap matters for stored colours greater than their
            // alpha, such as 200 at alpha 100, which would reach 355.
            out[0] = std::uint8_t(std::min(255u, TIFFGetB(p) + 255 - a));
            out[1] = std::uint8_t(std::min(255u, TIFFGetG(p) + 255 - a));
            out[2] = std::uint8_t(std::min(255u, TIFFGetR(p) + 255 - a));
        }
    return picture;
}

// The first page as libtiff lists it (every tag of its directory, offsets aside) and
// a digest of each of its strips as stored, still compressed: two files whose
// pictures agree in these agree in every byte of the picture and every tag that
// describes it.
inline std::string LibraryTiffListing(const Bytes& file) {
    const std::string path = TiffScratchPath("listed");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    std::filesystem::remove(path);
    if (!tif) return "not a TIFF file";
    char* text = nullptr;
    std::size_t size = 0;
    FILE* listing = open_memstream(&text, &size);
    TIFFPrintDirectory(tif, listing, 0);
    // text and size are reliable only once the stream is flushed or closed, and the buffer then
    // belongs to the caller, hence the free below.
    std::fclose(listing);
    std::string out(text, size);
    std::free(text);
    // Compression can make a strip longer than its pixels, so the buffer leaves room for more than
    // twice the plain size; a raw read delivers no more than the buffer holds.
    Bytes strip(std::size_t(TIFFStripSize(tif)) * 2 + 1024);
    for (tstrip_t i = 0; i < TIFFNumberOfStrips(tif); ++i) {
        // A failed read gives -1: the digest loop then does not run, and the listing shows -1
        // bytes with the starting digest.
        const tmsize_t n = TIFFReadRawStrip(tif, i, strip.data(), tmsize_t(strip.size()));
        std::uint64_t digest = 14695981039346656037u; // FNV-1a
        for (tmsize_t b = 0; b < n; ++b)
            digest = (digest ^ strip[std::size_t(b)]) * 1099511628211u;
        out += "strip " + std::to_string(i) + ": " + std::to_string(n) + " bytes, digest " +
               std::to_string(digest) + '\n';
    }
    TIFFClose(tif);
    return out;
}

} // namespace tavrix::test
