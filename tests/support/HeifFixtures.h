#pragma once
// HEIC and AVIF files made at test time by libheif's own encoders (x265, aom), what
// libheif itself decodes them to, and the same files bent out of shape box by box.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <libheif/heif.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrix::test {

struct HeifShape {
    int width = 64, height = 48;
    heif_compression_format codec = heif_compression_HEVC;
    // libheif's default wraps the coded image in a one-tile grid (item 2 showing
    // item 1); without it the file holds the one image item 1.
    bool gridWrapper = false;
    int bits = 8;       // 8, 10 or 12
    bool alpha = false; // alpha falls from opaque at the left to clear at the right
    heif_orientation orientation = heif_orientation_normal; // written as irot/imir boxes
    std::vector<std::uint8_t> exif; // as JPEG's APP1 carries it, "Exif\0\0" first
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> icc;
    // The image as the piece at (pieceLeft, pieceTop) of a canvas this large, whose
    // quadrants it shows (0: the image is the whole canvas).
    int canvasWidth = 0, canvasHeight = 0, pieceLeft = 0, pieceTop = 0;
};

// Whether this libheif can write and read the codec.
inline bool HaveHeifCodec(heif_compression_format codec) {
    return heif_have_encoder_for_format(codec) && heif_have_decoder_for_format(codec);
}

// The colour of the stored pixel (x, y): four flat quadrants, red, green, blue and
// grey from the top left, so that a turn or a mirror shows after lossy coding.
struct HeifQuadrants {
    static void Colour(int x, int y, int w, int h, unsigned top, unsigned rgb[3]) {
        const int q = (x < w / 2 ? 0 : 1) + (y < h / 2 ? 0 : 2);
        static const unsigned Levels[4][3] = {
            {230, 20, 20}, {20, 230, 20}, {20, 20, 230}, {128, 128, 128}};
        for (int c = 0; c < 3; ++c)
            rgb[c] = Levels[q][c] * top / 255;
    }
};

inline void CheckHeif(const heif_error& e, const char* what) {
    if (e.code != heif_error_Ok) throw std::runtime_error(std::string(what) + ": " + e.message);
}

inline std::vector<std::uint8_t> EncodeHeifShape(const HeifShape& s) {
    const bool wide = s.bits > 8;
    const heif_chroma chroma =
        wide ? (s.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (s.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* image = nullptr;
    CheckHeif(heif_image_create(s.width, s.height, heif_colorspace_RGB, chroma, &image), "image");
    CheckHeif(heif_image_add_plane(image, heif_channel_interleaved, s.width, s.height, s.bits),
              "plane");
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const unsigned top = (1u << s.bits) - 1;
    const int channels = s.alpha ? 4 : 3;
    const int canvasWidth = s.canvasWidth ? s.canvasWidth : s.width;
    const int canvasHeight = s.canvasHeight ? s.canvasHeight : s.height;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            unsigned v[4];
            HeifQuadrants::Colour(s.pieceLeft + x, s.pieceTop + y, canvasWidth, canvasHeight, top,
                                  v);
            v[3] = top - unsigned(x) * top / unsigned(std::max(s.width - 1, 1));
            std::uint8_t* p = plane + std::ptrdiff_t(y) * stride + (wide ? 2 : 1) * channels * x;
            for (int c = 0; c < channels; ++c) {
                if (wide) {
                    p[2 * c] = std::uint8_t(v[c]), p[2 * c + 1] = std::uint8_t(v[c] >> 8);
                } else {
                    p[c] = std::uint8_t(v[c]);
                }
            }
        }
    if (!s.icc.empty())
        CheckHeif(heif_image_set_raw_color_profile(image, "prof", s.icc.data(), s.icc.size()),
                  "profile");

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    CheckHeif(heif_context_get_encoder_for_format(context, s.codec, &encoder), "encoder");
    heif_encoder_set_lossy_quality(encoder, 90);
    if (s.codec == heif_compression_AV1) heif_encoder_set_parameter_integer(encoder, "speed", 8);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = s.orientation;
    options->macOS_compatibility_workaround = s.gridWrapper;
    heif_image_handle* handle = nullptr;
    CheckHeif(heif_context_encode_image(context, image, encoder, options, &handle), "encode");
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    if (!s.exif.empty())
        CheckHeif(
            heif_context_add_exif_metadata(context, handle, s.exif.data(), int(s.exif.size())),
            "exif");
    if (!s.xmp.empty())
        CheckHeif(heif_context_add_XMP_metadata(context, handle, s.xmp.data(), int(s.xmp.size())),
                  "xmp");
    std::vector<std::uint8_t> file;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
        bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data),
                      static_cast<const std::uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    CheckHeif(heif_context_write(context, &writer, &file), "write");
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_context_free(context);
    return file;
}

// What libheif decodes a file's primary image to, transformations applied: samples
// in R, G, B (A) order, one value each, at the file's own bit depth.
struct HeifPixels {
    int width = 0, height = 0, channels = 3, bits = 8;
    std::vector<unsigned> samples;
    const unsigned* At(int x, int y) const {
        return samples.data() +
               (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels);
    }
};

inline HeifPixels LibheifDecode(const std::vector<std::uint8_t>& file) {
    heif_context* context = heif_context_alloc();
    CheckHeif(
        heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr),
        "read");
    heif_image_handle* handle = nullptr;
    CheckHeif(heif_context_get_primary_image_handle(context, &handle), "primary");
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const bool wide = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    heif_image* image = nullptr;
    CheckHeif(
        heif_decode_image(
            handle, &image, heif_colorspace_RGB,
            wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB),
            nullptr),
        "decode");
    HeifPixels out;
    out.width = heif_image_get_width(image, heif_channel_interleaved);
    out.height = heif_image_get_height(image, heif_channel_interleaved);
    out.channels = alpha ? 4 : 3;
    out.bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* row = plane + std::ptrdiff_t(y) * stride;
        for (int i = 0; i < out.width * out.channels; ++i)
            out.samples.push_back(wide ? unsigned(row[2 * i] | row[2 * i + 1] << 8) : row[i]);
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

// The offset of the first box of the given type at or after from; file.size() when
// there is none. Boxes are found by their type bytes, which is enough for files
// libheif has just written.
inline std::size_t FindBox(const std::vector<std::uint8_t>& file, const char* type,
                           std::size_t from = 0) {
    for (std::size_t i = from + 4; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, type, 4) == 0) return i - 4;
    return file.size();
}

inline void Put32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        file[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& file, std::size_t at) {
    return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
           std::uint32_t(file[at + 2]) << 8 | file[at + 3];
}

// The same file whose image size box claims width x height.
inline std::vector<std::uint8_t> WithHeifSize(std::vector<std::uint8_t> file, std::uint32_t width,
                                              std::uint32_t height) {
    const std::size_t ispe = FindBox(file, "ispe");
    Put32(file, ispe + 12, width);
    Put32(file, ispe + 16, height);
    return file;
}

// Moves every file-offset extent of the iloc box by shift bytes, for a box inserted
// before the media data.
inline void ShiftItemData(std::vector<std::uint8_t>& file, std::uint32_t shift) {
    std::size_t at = FindBox(file, "iloc");
    const int version = file[at + 8];
    at += 12;
    const int offsetSize = file[at] >> 4, lengthSize = file[at] & 15;
    const int baseSize = file[at + 1] >> 4, indexSize = version ? file[at + 1] & 15 : 0;
    at += 2;
    const auto read = [&](int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | file[at++];
        return v;
    };
    const auto bump = [&](int size) {
        if (size == 4) Put32(file, at, Get32(file, at) + shift);
        at += std::size_t(size);
    };
    const std::uint64_t items = read(version < 2 ? 2 : 4);
    for (std::uint64_t item = 0; item < items; ++item) {
        read(version < 2 ? 2 : 4);
        const std::uint64_t method = version ? read(2) & 15 : 0;
        read(2);
        if (method == 0 && baseSize) {
            bump(baseSize);
        } else {
            read(baseSize);
        }
        const std::uint64_t extents = read(2);
        for (std::uint64_t e = 0; e < extents; ++e) {
            read(indexSize);
            if (method == 0 && !baseSize) {
                bump(offsetSize);
            } else {
                read(offsetSize);
            }
            read(lengthSize);
        }
    }
}

// The same grid-wrapped file (see gridWrapper) whose grid claims a canvas of width x
// height around its one small tile, in the grid's description and in its size box.
inline std::vector<std::uint8_t> WithGridCanvas(std::vector<std::uint8_t> file, std::uint16_t width,
                                                std::uint16_t height) {
    // The grid's description: version, flags, rows - 1, columns - 1, width, height.
    const std::size_t idat = FindBox(file, "idat");
    if (idat + 16 > file.size()) throw std::invalid_argument("no grid description in an idat box");
    const std::size_t grid = idat + 8;
    file[grid + 4] = std::uint8_t(width >> 8), file[grid + 5] = std::uint8_t(width);
    file[grid + 6] = std::uint8_t(height >> 8), file[grid + 7] = std::uint8_t(height);
    std::size_t last = file.size();
    for (std::size_t ispe = FindBox(file, "ispe"); ispe < file.size();
         ispe = FindBox(file, "ispe", ispe + 8))
        last = ispe;
    Put32(file, last + 12, width);
    Put32(file, last + 16, height);
    return file;
}

struct HeifReference {
    const char* kind; // "dimg", "thmb", "auxl", ...
    std::uint16_t from, to;
};

// The same file with its item references replaced by references (an iref box put
// first in the meta box, where a reader looks) and the item of ID retype (when not 0)
// given the type itemType ("iden", "grid", ...): loops for a reader that follows them.
inline std::vector<std::uint8_t> WithReferences(std::vector<std::uint8_t> file,
                                                const std::vector<HeifReference>& references,
                                                std::uint16_t retype = 0,
                                                const char* itemType = nullptr) {
    // infe version 2: header (12), item ID (2), protection index (2), item type (4).
    for (std::size_t infe = FindBox(file, "infe"); retype && infe < file.size();
         infe = FindBox(file, "infe", infe + 8))
        if ((file[infe + 12] << 8 | file[infe + 13]) == retype)
            std::memcpy(file.data() + infe + 16, itemType, 4);
    std::vector<std::uint8_t> iref = {0, 0, 0, 0, 'i', 'r', 'e', 'f', 0, 0, 0, 0};
    for (const HeifReference& r : references) {
        const std::uint8_t box[] = {0,
                                    0,
                                    0,
                                    14,
                                    0,
                                    0,
                                    0,
                                    0,
                                    std::uint8_t(r.from >> 8),
                                    std::uint8_t(r.from),
                                    0,
                                    1,
                                    std::uint8_t(r.to >> 8),
                                    std::uint8_t(r.to)};
        const std::size_t at = iref.size();
        iref.insert(iref.end(), std::begin(box), std::end(box));
        std::memcpy(iref.data() + at + 4, r.kind, 4);
    }
    Put32(iref, 0, std::uint32_t(iref.size()));
    const std::size_t meta = FindBox(file, "meta");
    file.insert(file.begin() + std::ptrdiff_t(meta + 12), iref.begin(), iref.end());
    Put32(file, meta, Get32(file, meta) + std::uint32_t(iref.size()));
    ShiftItemData(file, std::uint32_t(iref.size()));
    return file;
}

// A grid of columns x rows tiles, each coded by libheif as an image of its own (the
// piece of the canvas's quadrants it covers) and laid into one file as a grid item
// would be by a camera or an encoder that tiles: the tiles hidden, the grid primary,
// its description in an idat box.
struct HeifGridShape {
    int columns = 2, rows = 2;
    // libheif codes an HEVC image under 64 pixels a side padded, with a clap box to
    // cut it: tiles at least that large are coded as they are.
    int tileWidth = 64, tileHeight = 64;
    int width = 0, height = 0; // the canvas; 0: the tiles' extent
    heif_compression_format codec = heif_compression_HEVC;
    // The tiles' HEVC parameter sets or AV1 sequence header sent only with their data,
    // their hvcC or av1C box carrying none.
    bool parametersInData = false;
};

// The same grid with and without the tiles' ispe boxes.
struct HeifGridFiles {
    std::vector<std::uint8_t> sized, unsized;
};

namespace heif_grid_detail {

struct Box {
    std::string type;
    std::size_t start = 0, payload = 0, end = 0;
};

inline std::vector<Box> Children(const std::vector<std::uint8_t>& file, std::size_t from,
                                 std::size_t to) {
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        const std::size_t size = Get32(file, from);
        if (size < 8 || from + size > to) throw std::invalid_argument("a box past its parent");
        boxes.push_back({std::string(file.begin() + std::ptrdiff_t(from + 4),
                                     file.begin() + std::ptrdiff_t(from + 8)),
                         from, from + 8, from + size});
        from += size;
    }
    return boxes;
}

inline const Box& Child(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return b;
    throw std::invalid_argument(std::string("no ") + type + " box");
}

// What one coded image of a file libheif wrote consists of: its property boxes
// (whole) with their essential marks, and its data.
struct Piece {
    std::vector<std::vector<std::uint8_t>> properties;
    std::vector<bool> essential;
    std::vector<std::uint8_t> data;
};

inline Piece PieceOf(const std::vector<std::uint8_t>& file) {
    const std::vector<Box> top = Children(file, 0, file.size());
    const Box& meta = Child(top, "meta");
    const std::vector<Box> inMeta = Children(file, meta.payload + 4, meta.end);
    const Box& iprp = Child(inMeta, "iprp");
    const std::vector<Box> inIprp = Children(file, iprp.payload, iprp.end);
    const Box& ipco = Child(inIprp, "ipco");
    const std::vector<Box> properties = Children(file, ipco.payload, ipco.end);
    Piece piece;
    // ipma: entries of item ID, count and 1-based property indexes (one byte each, as
    // libheif writes them for a handful of properties).
    const Box& ipma = Child(inIprp, "ipma");
    std::size_t at = ipma.payload;
    const int version = file[at];
    const bool wide = file[at + 3] & 1;
    at += 4;
    const std::uint32_t entries = Get32(file, at);
    at += 4;
    for (std::uint32_t e = 0; e < entries; ++e) {
        std::uint32_t id =
            version < 1 ? std::uint32_t(file[at] << 8 | file[at + 1]) : Get32(file, at);
        at += version < 1 ? 2 : 4;
        const int count = file[at++];
        for (int k = 0; k < count; ++k) {
            const unsigned raw = wide ? unsigned(file[at] << 8 | file[at + 1]) : file[at];
            at += wide ? 2 : 1;
            const unsigned index = raw & (wide ? 0x7FFF : 0x7F);
            const Box& p = properties.at(index - 1);
            if (id != 1) continue;
            piece.properties.emplace_back(file.begin() + std::ptrdiff_t(p.start),
                                          file.begin() + std::ptrdiff_t(p.end));
            piece.essential.push_back(raw >> (wide ? 15 : 7));
        }
    }
    // iloc: item 1's extents in the file.
    const Box& iloc = Child(inMeta, "iloc");
    at = iloc.payload;
    const int ilocVersion = file[at];
    at += 4;
    const int offsetSize = file[at] >> 4, lengthSize = file[at] & 15;
    const int baseSize = file[at + 1] >> 4, indexSize = ilocVersion ? file[at + 1] & 15 : 0;
    at += 2;
    const auto read = [&](int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | file[at++];
        return v;
    };
    const std::uint64_t items = read(ilocVersion < 2 ? 2 : 4);
    for (std::uint64_t item = 0; item < items; ++item) {
        const std::uint64_t id = read(ilocVersion < 2 ? 2 : 4);
        if (ilocVersion) read(2);
        read(2);
        const std::uint64_t base = read(baseSize);
        const std::uint64_t extents = read(2);
        for (std::uint64_t e = 0; e < extents; ++e) {
            read(indexSize);
            const std::uint64_t offset = read(offsetSize), length = read(lengthSize);
            if (id == 1)
                piece.data.insert(piece.data.end(), file.begin() + std::ptrdiff_t(base + offset),
                                  file.begin() + std::ptrdiff_t(base + offset + length));
        }
    }
    return piece;
}

inline void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (24 - 8 * i)));
}

inline void Append16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// A box of the type around the payload; a full box when version >= 0.
inline std::vector<std::uint8_t> MakeBox(const char* type, const std::vector<std::uint8_t>& payload,
                                         int version = -1, std::uint32_t flags = 0) {
    std::vector<std::uint8_t> box;
    Append32(box, 0);
    box.insert(box.end(), type, type + 4);
    if (version >= 0) Append32(box, std::uint32_t(version) << 24 | flags);
    box.insert(box.end(), payload.begin(), payload.end());
    Put32(box, 0, std::uint32_t(box.size()));
    return box;
}

inline void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// The piece with its parameters moved from its configuration box into its data.
inline void MoveParametersToData(Piece& piece) {
    for (std::vector<std::uint8_t>& p : piece.properties) {
        const std::string type(p.begin() + 4, p.begin() + 8);
        if (type == "av1C") {
            p.resize(12); // the four bytes of the configuration alone
        } else if (type == "hvcC") {
            const int lengthSize = (p[8 + 21] & 3) + 1;
            std::vector<std::uint8_t> units;
            std::size_t at = 8 + 23;
            for (int a = 0; a < p[8 + 22]; ++a) {
                const int count = p[at + 1] << 8 | p[at + 2];
                at += 3;
                for (int n = 0; n < count; ++n) {
                    const std::size_t length = std::size_t(p[at] << 8 | p[at + 1]);
                    for (int i = lengthSize - 1; i >= 0; --i)
                        units.push_back(std::uint8_t(length >> (8 * i)));
                    units.insert(units.end(), p.begin() + std::ptrdiff_t(at + 2),
                                 p.begin() + std::ptrdiff_t(at + 2 + length));
                    at += 2 + length;
                }
            }
            p.resize(8 + 23);
            p[8 + 22] = 0;
            piece.data.insert(piece.data.begin(), units.begin(), units.end());
        } else {
            continue;
        }
        Put32(p, 0, std::uint32_t(p.size()));
    }
}

// Without the piece's ispe box.
inline Piece Unsized(Piece piece) {
    for (std::size_t i = piece.properties.size(); i-- > 0;)
        if (std::memcmp(piece.properties[i].data() + 4, "ispe", 4) == 0) {
            piece.properties.erase(piece.properties.begin() + std::ptrdiff_t(i));
            piece.essential.erase(piece.essential.begin() + std::ptrdiff_t(i));
        }
    return piece;
}

inline std::vector<std::uint8_t> GridFile(const HeifGridShape& g, const std::vector<Piece>& tiles,
                                          int width, int height) {
    const bool av1 = g.codec == heif_compression_AV1;
    const auto gridId = std::uint32_t(tiles.size() + 1);

    std::vector<std::uint8_t> ftyp;
    ftyp.insert(ftyp.end(), av1 ? "avif" : "heic", (av1 ? "avif" : "heic") + 4);
    Append32(ftyp, 0);
    for (const char* brand : {av1 ? "avif" : "heic", "mif1", "miaf"})
        ftyp.insert(ftyp.end(), brand, brand + 4);
    std::vector<std::uint8_t> file = MakeBox("ftyp", ftyp);

    // The meta box, its iloc pointing at the tiles' data in the mdat that follows it.
    const auto meta = [&](std::uint32_t mdatData) {
        std::vector<std::uint8_t> hdlr(4, 0);
        hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
        hdlr.resize(hdlr.size() + 13, 0);
        std::vector<std::uint8_t> pitm;
        Append16(pitm, gridId);
        std::vector<std::uint8_t> iinf;
        Append16(iinf, gridId);
        for (std::uint32_t id = 1; id <= gridId; ++id) {
            std::vector<std::uint8_t> infe;
            Append16(infe, id);
            Append16(infe, 0);
            const char* type = id == gridId ? "grid" : av1 ? "av01" : "hvc1";
            infe.insert(infe.end(), type, type + 4);
            infe.push_back(0);
            Append(iinf, MakeBox("infe", infe, 2, id == gridId ? 0 : 1));
        }
        std::vector<std::uint8_t> dimg;
        Append16(dimg, gridId);
        Append16(dimg, gridId - 1);
        for (std::uint32_t id = 1; id < gridId; ++id)
            Append16(dimg, id);
        std::vector<std::uint8_t> ipco, ipma;
        Append32(ipma, gridId);
        std::uint32_t index = 0;
        for (std::uint32_t id = 1; id < gridId; ++id) {
            const Piece& tile = tiles[id - 1];
            Append16(ipma, id);
            ipma.push_back(std::uint8_t(tile.properties.size()));
            for (std::size_t p = 0; p < tile.properties.size(); ++p) {
                Append(ipco, tile.properties[p]);
                ipma.push_back(std::uint8_t((tile.essential[p] ? 0x80 : 0) | ++index));
            }
        }
        std::vector<std::uint8_t> ispe;
        Append32(ispe, std::uint32_t(width));
        Append32(ispe, std::uint32_t(height));
        Append(ipco, MakeBox("ispe", ispe, 0));
        Append16(ipma, gridId);
        ipma.push_back(1);
        ipma.push_back(std::uint8_t(++index));
        if (index > 127) throw std::invalid_argument("too many properties for one-byte indexes");
        std::vector<std::uint8_t> iprp = MakeBox("ipco", ipco);
        Append(iprp, MakeBox("ipma", ipma, 0));
        // version, flags, rows - 1, columns - 1, width, height
        const std::vector<std::uint8_t> description = {0,
                                                       0,
                                                       std::uint8_t(g.rows - 1),
                                                       std::uint8_t(g.columns - 1),
                                                       std::uint8_t(width >> 8),
                                                       std::uint8_t(width),
                                                       std::uint8_t(height >> 8),
                                                       std::uint8_t(height)};
        // iloc version 1: four-byte offsets and lengths, no base offset, no index.
        std::vector<std::uint8_t> iloc = {0x44, 0x00};
        Append16(iloc, gridId);
        std::uint32_t offset = mdatData;
        for (std::uint32_t id = 1; id <= gridId; ++id) {
            const bool grid = id == gridId;
            Append16(iloc, id);
            Append16(iloc, grid ? 1 : 0); // construction method: idat for the grid
            Append16(iloc, 0);
            Append16(iloc, 1);
            Append32(iloc, grid ? 0 : offset);
            const auto length =
                std::uint32_t(grid ? description.size() : tiles[id - 1].data.size());
            Append32(iloc, length);
            if (!grid) offset += length;
        }
        std::vector<std::uint8_t> inner = MakeBox("hdlr", hdlr, 0);
        Append(inner, MakeBox("pitm", pitm, 0));
        Append(inner, MakeBox("iinf", iinf, 0));
        Append(inner, MakeBox("iref", MakeBox("dimg", dimg), 0));
        Append(inner, MakeBox("iprp", iprp));
        Append(inner, MakeBox("idat", description));
        Append(inner, MakeBox("iloc", iloc, 1));
        return MakeBox("meta", inner, 0);
    };
    const std::size_t metaSize = meta(0).size();
    Append(file, meta(std::uint32_t(file.size() + metaSize + 8)));
    std::vector<std::uint8_t> mdat;
    for (const Piece& tile : tiles)
        Append(mdat, tile.data);
    Append(file, MakeBox("mdat", mdat));
    return file;
}

} // namespace heif_grid_detail

inline HeifGridFiles EncodeHeifGrid(const HeifGridShape& g) {
    using namespace heif_grid_detail;
    const int width = g.width ? g.width : g.columns * g.tileWidth;
    const int height = g.height ? g.height : g.rows * g.tileHeight;
    std::vector<Piece> tiles, unsized;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
            tiles.push_back(PieceOf(EncodeHeifShape({.width = g.tileWidth,
                                                     .height = g.tileHeight,
                                                     .codec = g.codec,
                                                     .canvasWidth = width,
                                                     .canvasHeight = height,
                                                     .pieceLeft = c * g.tileWidth,
                                                     .pieceTop = r * g.tileHeight})));
            if (g.parametersInData) MoveParametersToData(tiles.back());
            unsized.push_back(Unsized(tiles.back()));
        }
    return {GridFile(g, tiles, width, height), GridFile(g, unsized, width, height)};
}

} // namespace tavrix::test
