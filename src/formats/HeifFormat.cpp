// HEIC/HEIF and AVIF through libheif, from memory.
//
// What the reader delivers: the primary image, pf24bit, upright. libheif applies the
// file's own transformations (rotation, mirroring, clean aperture); those are what
// the format says is the picture, so the EXIF Orientation the file may also carry is
// only a note about the camera and is not applied again. Samples of 10 and 12 bits
// are rounded to 8; alpha is laid over white as GIF and PNG do (see Codecs.h).
#include "Codecs.h"
#include "PictureFiles.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstring>
#include <libheif/heif.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrix::codecs {

namespace {

// The brands under which a file announces HEIF still images (HEVC, AVC, JPEG or
// AV1 coded) or image sequences. A file naming none of them is not ours to decode.
constexpr const char* HeifBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                      "hevs", "mif1", "msf1", "mif2", "miaf", "avif", "avis"};

bool IsAv1Brand(const std::uint8_t* fourcc) {
    return std::memcmp(fourcc, "avif", 4) == 0 || std::memcmp(fourcc, "avis", 4) == 0;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The ftyp box every ISO media file opens with: its size, "ftyp", the major brand,
// a version and the compatible brands, four bytes each.
struct TFileType {
    bool Heif = false;
    bool Av1 = false; // AVIF: the major brand or a compatible one says AV1
};

TFileType FileTypeOf(std::span<const std::uint8_t> bytes) {
    TFileType type;
    if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return type;
    const std::size_t size = std::min<std::size_t>(BigEndian32(bytes.data()), bytes.size());
    if (size < 16) return type;
    for (std::size_t at = 8; at + 4 <= size; at += at == 8 ? 8 : 4) {
        const std::uint8_t* brand = bytes.data() + at;
        for (const char* known : HeifBrands)
            if (std::memcmp(brand, known, 4) == 0) type.Heif = true;
        if (IsAv1Brand(brand)) type.Av1 = true;
    }
    return type;
}

// The name a user knows the file by: AVIF for AV1, HEIF for the rest.
std::string FormatName(const TFileType& type) {
    return type.Av1 ? "AVIF" : "HEIF";
}

// The Debian package whose decoder libheif lacks for this kind of file.
const char* DecoderPackage(const TFileType& type) {
    return type.Av1 ? "libdav1d6" : "libde265-0";
}

// --- The grid check ---------------------------------------------------------------
// libheif allocates a grid image's whole canvas before it pastes the tiles, and fills
// what no tile covers: a few hundred bytes declaring one small tile on a canvas of a
// hundred million pixels would cost most of a gigabyte and seconds. The boxes, and the
// size the first tile's HEVC or AV1 configuration codes, are read here to hold a grid
// to what its tiles cover; anything else these lines do not understand is left to
// libheif's own checks.

struct TReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t Read(int size) {
        if (size < 0 || std::size_t(size) > bytes.size() - std::min(at, bytes.size())) {
            ok = false;
            at = bytes.size();
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | bytes[at++];
        return v;
    }
};

// The boxes laid one after another in bytes, each given to fn(type, payload).
template <typename Fn> void ForEachBox(std::span<const std::uint8_t> bytes, Fn fn) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        std::uint64_t size = BigEndian32(bytes.data() + at);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) return;
            size = std::uint64_t(BigEndian32(bytes.data() + at + 8)) << 32 |
                   BigEndian32(bytes.data() + at + 12);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at) return;
        fn(std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4),
           bytes.subspan(at + header, std::size_t(size) - header));
        at += std::size_t(size);
    }
}

struct TGrid {
    std::uint32_t primary = 0;
    bool isGrid = false;
    std::vector<std::uint32_t> tiles;
    std::map<std::uint32_t, std::vector<int>> properties; // item: its ipco indexes, from 1
    struct TProperty {
        std::string_view Type;
        std::span<const std::uint8_t> Payload;
    };
    std::vector<TProperty> ipco; // by index - 1
    std::span<const std::uint8_t> idat;
    // Where the primary item's data starts: in the file, or (idat) in the idat box.
    std::uint64_t dataOffset = 0;
    bool dataInIdat = false, dataFound = false;
};

void ReadMeta(std::span<const std::uint8_t> meta, TGrid& g) {
    ForEachBox(meta, [&](std::string_view type, std::span<const std::uint8_t> box) {
        TReader r{box};
        if (type == "pitm") {
            g.primary = std::uint32_t(r.Read(r.Read(4) >> 24 ? 4 : 2));
        } else if (type == "idat") {
            g.idat = box;
        } else if (type == "iinf") {
            const int version = int(r.Read(4) >> 24);
            r.Read(version ? 4 : 2);
            ForEachBox(box.subspan(std::min(r.at, box.size())),
                       [&](std::string_view t, std::span<const std::uint8_t> infe) {
                           TReader e{infe};
                           const int v = int(e.Read(4) >> 24);
                           if (t != "infe" || v < 2) return;
                           const auto id = std::uint32_t(e.Read(v == 2 ? 2 : 4));
                           e.Read(2);
                           if (e.ok && e.at + 4 <= infe.size() && id == g.primary &&
                               std::memcmp(infe.data() + e.at, "grid", 4) == 0)
                               g.isGrid = true;
                       });
        } else if (type == "iref") {
            const int idSize = r.Read(4) >> 24 ? 4 : 2;
            ForEachBox(box.subspan(std::min(r.at, box.size())),
                       [&](std::string_view t, std::span<const std::uint8_t> ref) {
                           TReader e{ref};
                           const auto from = std::uint32_t(e.Read(idSize));
                           const auto count = e.Read(2);
                           if (t != "dimg" || from != g.primary || !g.tiles.empty()) return;
                           for (std::uint64_t i = 0; i < count && e.ok; ++i)
                               g.tiles.push_back(std::uint32_t(e.Read(idSize)));
                       });
        } else if (type == "iprp") {
            ForEachBox(box, [&](std::string_view t, std::span<const std::uint8_t> part) {
                if (t == "ipco") {
                    ForEachBox(part, [&](std::string_view p, std::span<const std::uint8_t> prop) {
                        g.ipco.push_back({p, prop});
                    });
                } else if (t == "ipma") {
                    TReader e{part};
                    const auto head = e.Read(4);
                    const int version = int(head >> 24);
                    const bool wide = head & 1;
                    const auto entries = e.Read(4);
                    for (std::uint64_t i = 0; i < entries && e.ok; ++i) {
                        const auto id = std::uint32_t(e.Read(version < 1 ? 2 : 4));
                        const auto count = e.Read(1);
                        std::vector<int>& list = g.properties[id];
                        for (std::uint64_t k = 0; k < count && e.ok; ++k)
                            list.push_back(int(e.Read(wide ? 2 : 1) & (wide ? 0x7FFF : 0x7F)));
                    }
                }
            });
        } else if (type == "iloc") {
            const int version = int(r.Read(4) >> 24);
            const auto sizes = r.Read(2);
            const int offsetSize = int(sizes >> 12 & 15), lengthSize = int(sizes >> 8 & 15);
            const int baseSize = int(sizes >> 4 & 15), indexSize = version ? int(sizes & 15) : 0;
            const auto items = r.Read(version < 2 ? 2 : 4);
            for (std::uint64_t i = 0; i < items && r.ok; ++i) {
                const auto id = std::uint32_t(r.Read(version < 2 ? 2 : 4));
                const auto method = version ? r.Read(2) & 15 : 0;
                r.Read(2);
                const auto base = r.Read(baseSize);
                const auto extents = r.Read(2);
                for (std::uint64_t k = 0; k < extents && r.ok; ++k) {
                    r.Read(indexSize);
                    const auto offset = r.Read(offsetSize);
                    r.Read(lengthSize);
                    if (id == g.primary && k == 0 && method < 2) {
                        g.dataOffset = base + offset;
                        g.dataInIdat = method == 1;
                        g.dataFound = r.ok;
                    }
                }
            }
        }
    });
}

// The payload of an item's property of the type; empty when it has none.
std::span<const std::uint8_t> PropertyOf(const TGrid& g, std::uint32_t item,
                                         std::string_view type) {
    const auto found = g.properties.find(item);
    if (found == g.properties.end()) return {};
    for (int index : found->second)
        if (index >= 1 && std::size_t(index) <= g.ipco.size() &&
            g.ipco[std::size_t(index) - 1].Type == type)
            return g.ipco[std::size_t(index) - 1].Payload;
    return {};
}

using TSize = std::pair<std::uint64_t, std::uint64_t>;

// Bits of a coded parameter set, most significant first.
struct TBits {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0; // in bits
    bool ok = true;
    std::uint64_t Read(int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i, ++at) {
            if (at / 8 >= bytes.size()) {
                ok = false;
                return 0;
            }
            v = v << 1 | (bytes[at / 8] >> (7 - at % 8) & 1);
        }
        return v;
    }
    // Exp-Golomb, as HEVC codes its sizes.
    std::uint64_t Golomb() {
        int zeros = 0;
        while (ok && Read(1) == 0)
            if (++zeros > 32) ok = false;
        return ok ? (std::uint64_t(1) << zeros) - 1 + Read(zeros) : 0;
    }
};

// The picture size an HEVC sequence parameter set codes (before its cropping window).
std::optional<TSize> HevcCodedSize(std::span<const std::uint8_t> hvcc) {
    TReader r{hvcc};
    r.Read(22);
    const auto arrays = r.Read(1);
    for (std::uint64_t a = 0; a < arrays && r.ok; ++a) {
        const auto nalType = r.Read(1) & 0x3F;
        const auto count = r.Read(2);
        for (std::uint64_t n = 0; n < count && r.ok; ++n) {
            const auto length = std::size_t(r.Read(2));
            if (!r.ok || length > hvcc.size() - r.at) return std::nullopt;
            const std::span<const std::uint8_t> nal = hvcc.subspan(r.at, length);
            r.at += length;
            if (nalType != 33) continue;
            TBits b;
            // Without the emulation prevention bytes (0 0 3).
            for (std::size_t i = 2; i < nal.size(); ++i)
                if (!(nal[i] == 3 && i >= 4 && nal[i - 1] == 0 && nal[i - 2] == 0))
                    b.bytes.push_back(nal[i]);
            b.Read(4);
            const int subLayers = int(b.Read(3));
            b.Read(1);
            b.Read(88 + 8); // the general profile, tier and level
            std::vector<std::pair<bool, bool>> present(static_cast<std::size_t>(subLayers));
            for (auto& [profile, level] : present)
                profile = b.Read(1), level = b.Read(1);
            if (subLayers > 0) b.Read(2 * (8 - subLayers));
            for (const auto& [profile, level] : present)
                b.Read((profile ? 88 : 0) + (level ? 8 : 0));
            b.Golomb();
            if (b.Golomb() == 3) b.Read(1);
            const std::uint64_t width = b.Golomb(), height = b.Golomb();
            if (!b.ok) return std::nullopt;
            return TSize{width, height};
        }
    }
    return std::nullopt;
}

// The largest frame an AV1 sequence header (in av1C's configuration OBUs) allows.
std::optional<TSize> Av1CodedSize(std::span<const std::uint8_t> av1c) {
    std::size_t at = 4;
    while (at < av1c.size()) {
        const std::uint8_t header = av1c[at++];
        const int type = header >> 3 & 15;
        if (header & 4) ++at; // the extension byte
        std::uint64_t size = av1c.size() - at;
        if (header & 2) { // leb128
            size = 0;
            for (int i = 0; i < 8 && at < av1c.size(); ++i) {
                size |= std::uint64_t(av1c[at] & 0x7F) << (7 * i);
                if (!(av1c[at++] & 0x80)) break;
            }
        }
        if (at > av1c.size() || size > av1c.size() - at) return std::nullopt;
        if (type != 1) {
            at += std::size_t(size);
            continue;
        }
        TBits b;
        b.bytes.assign(av1c.begin() + std::ptrdiff_t(at),
                       av1c.begin() + std::ptrdiff_t(at + std::size_t(size)));
        b.Read(4);
        if (b.Read(1)) { // the reduced header of a still picture
            b.Read(5);
        } else {
            int delayBits = 0;
            const bool timing = b.Read(1);
            bool decoderModel = false;
            if (timing) {
                b.Read(64);
                if (b.Read(1)) { // num_ticks_per_picture_minus_1, uvlc
                    int zeros = 0;
                    while (b.ok && b.Read(1) == 0)
                        if (++zeros > 32) return std::nullopt;
                    b.Read(zeros);
                }
                decoderModel = b.Read(1);
                if (decoderModel) {
                    delayBits = int(b.Read(5)) + 1;
                    b.Read(32 + 5 + 5);
                }
            }
            const bool displayDelay = b.Read(1);
            const int points = int(b.Read(5)) + 1;
            for (int i = 0; i < points && b.ok; ++i) {
                b.Read(12);
                if (b.Read(5) > 7) b.Read(1);
                if (decoderModel && b.Read(1)) b.Read(2 * delayBits + 1);
                if (displayDelay && b.Read(1)) b.Read(4);
            }
        }
        const int widthBits = int(b.Read(4)) + 1, heightBits = int(b.Read(4)) + 1;
        const std::uint64_t width = b.Read(widthBits) + 1, height = b.Read(heightBits) + 1;
        if (!b.ok) return std::nullopt;
        return TSize{width, height};
    }
    return std::nullopt;
}

// Refuses a primary grid image whose tiles, as they are coded, do not make up its
// canvas (more than a row or column of tiles too few or too many), and one whose
// tiles' coded size cannot be read from their HEVC or AV1 configuration.
void CheckGrid(std::span<const std::uint8_t> bytes, const TFileType& type) {
    TGrid g;
    ForEachBox(bytes, [&](std::string_view t, std::span<const std::uint8_t> box) {
        if (t == "meta" && box.size() > 4) ReadMeta(box.subspan(4), g);
    });
    if (!g.isGrid || !g.dataFound || g.tiles.empty()) return;
    const std::span<const std::uint8_t> from = g.dataInIdat ? g.idat : bytes;
    if (g.dataOffset >= from.size()) return;
    TReader r{from.subspan(std::size_t(g.dataOffset))};
    r.Read(1);
    const bool wide = r.Read(1) & 1;
    const std::uint64_t rows = r.Read(1) + 1, columns = r.Read(1) + 1;
    const std::uint64_t width = r.Read(wide ? 4 : 2), height = r.Read(wide ? 4 : 2);
    if (!r.ok) return;
    // The tiles are laid out by the first one's size box, but what libheif pastes is
    // what is coded: the size box is trusted no further than the coded size.
    const std::uint32_t tile = g.tiles.front();
    std::optional<TSize> coded;
    if (const auto hvcc = PropertyOf(g, tile, "hvcC"); !hvcc.empty()) {
        coded = HevcCodedSize(hvcc);
    } else if (const auto av1c = PropertyOf(g, tile, "av1C"); !av1c.empty()) {
        coded = Av1CodedSize(av1c);
    } else {
        return; // a codec this libheif cannot decode anyway
    }
    TSize declared{0, 0};
    if (const auto ispe = PropertyOf(g, tile, "ispe"); ispe.size() >= 12) {
        TReader e{ispe};
        e.Read(4);
        declared.first = e.Read(4);
        declared.second = e.Read(4);
    }
    const std::uint64_t tileWidth =
        coded ? (declared.first ? std::min(declared.first, coded->first) : coded->first) : 0;
    const std::uint64_t tileHeight =
        coded ? (declared.second ? std::min(declared.second, coded->second) : coded->second) : 0;
    const std::uint64_t layoutWidth = declared.first ? declared.first : tileWidth;
    const std::uint64_t layoutHeight = declared.second ? declared.second : tileHeight;
    if (columns * tileWidth < width || rows * tileHeight < height ||
        (columns - 1) * layoutWidth >= width || (rows - 1) * layoutHeight >= height)
        throw EInvalidGraphic(
            TFailure::Damaged,
            {.Format = FormatName(type),
             .Detail = "a grid of " + std::to_string(columns) + " x " + std::to_string(rows) +
                       " tiles of " + std::to_string(tileWidth) + " x " +
                       std::to_string(tileHeight) + " does not make up its " +
                       std::to_string(width) + " x " + std::to_string(height) + " picture"});
}

struct TContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct TOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

[[noreturn]] void Fail(const heif_error& error, const TFileType& type) {
    const std::string format = FormatName(type);
    if (error.code == heif_error_Unsupported_feature &&
        error.subcode == heif_suberror_Unsupported_codec)
        throw EInvalidGraphic(TFailure::NoHeifDecoder,
                              {.Format = format, .Detail = DecoderPackage(type)});
    if (error.code == heif_error_Memory_allocation_error &&
        error.subcode != heif_suberror_Security_limit_exceeded)
        throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = format});
    if (error.subcode == heif_suberror_End_of_data)
        throw EInvalidGraphic(TFailure::EndsEarly, {.Format = format});
    throw EInvalidGraphic(TFailure::Damaged,
                          {.Format = format, .Detail = error.message ? error.message : ""});
}

void Check(const heif_error& error, const TFileType& type) {
    if (error.code != heif_error_Ok) Fail(error, type);
}

// The metadata items of type (and, for "mime" items, of content type) attached to
// the image; the first one no larger than cap, as bytes.
std::vector<std::uint8_t> MetadataBlock(const heif_image_handle* handle, const char* type,
                                        const char* contentType, std::size_t cap) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        if (contentType) {
            const char* content =
                heif_image_handle_get_metadata_content_type(handle, ids[std::size_t(i)]);
            if (!content || std::strcmp(content, contentType) != 0) continue;
        }
        const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[std::size_t(i)]);
        if (size == 0 || size > cap) continue;
        std::vector<std::uint8_t> block(size);
        if (heif_image_handle_get_metadata(handle, ids[std::size_t(i)], block.data()).code ==
            heif_error_Ok)
            return block;
    }
    return {};
}

TPictureMetadata MetadataOf(const heif_image_handle* handle) {
    TPictureMetadata m;
    // A HEIF Exif item opens with the offset from its fifth byte to the TIFF header.
    std::vector<std::uint8_t> exif = MetadataBlock(handle, "Exif", nullptr, MaxSegmentBlock + 4);
    if (exif.size() >= 4) {
        const std::uint64_t offset = BigEndian32(exif.data());
        if (offset < exif.size() - 4) {
            exif.erase(exif.begin(), exif.begin() + std::ptrdiff_t(4 + offset));
            if (exif.size() <= MaxSegmentBlock) m.Exif = std::move(exif);
        }
    }
    m.Xmp = MetadataBlock(handle, "mime", "application/rdf+xml", MaxTextTotal);
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size <= MaxIccProfile) {
            m.Icc.resize(size);
            if (heif_image_handle_get_raw_color_profile(handle, m.Icc.data()).code != heif_error_Ok)
                m.Icc.clear();
        }
    }
    DropDamagedBlocks(m);
    // The pixels are upright already: the orientation tag says nothing more to do.
    m.Orientation = 1;
    return m;
}

// Rows of RGB or RGBA samples, 8 bits or 16-bit little-endian words of which bits
// count, into BGR rows: rounded to 8 bits, then laid over white.
struct TSource {
    const std::uint8_t* data;
    int stride;
    bool alpha;
    bool wide;    // two bytes a sample
    unsigned top; // the largest sample value
};

inline std::uint8_t To8(unsigned v, unsigned top) {
    return std::uint8_t((v * 255u + top / 2) / top);
}

void ConvertRows(const TSource& s, TBitmap& picture, int y0, int y1) {
    const int width = picture.Width();
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* in = s.data + std::ptrdiff_t(y) * s.stride;
        std::uint8_t* out = picture.Row(y);
        if (!s.wide && !s.alpha) {
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else if (!s.wide) {
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = OverBackground(in[2], in[3]);
                out[1] = OverBackground(in[1], in[3]);
                out[2] = OverBackground(in[0], in[3]);
            }
        } else {
            const int channels = s.alpha ? 4 : 3;
            for (int x = 0; x < width; ++x, in += 2 * channels, out += 3) {
                const unsigned r = To8(unsigned(in[0] | in[1] << 8), s.top);
                const unsigned g = To8(unsigned(in[2] | in[3] << 8), s.top);
                const unsigned b = To8(unsigned(in[4] | in[5] << 8), s.top);
                if (s.alpha) {
                    const unsigned a = To8(unsigned(in[6] | in[7] << 8), s.top);
                    out[0] = OverBackground(b, a);
                    out[1] = OverBackground(g, a);
                    out[2] = OverBackground(r, a);
                } else {
                    out[0] = std::uint8_t(b);
                    out[1] = std::uint8_t(g);
                    out[2] = std::uint8_t(r);
                }
            }
        }
    }
}

} // namespace

bool IsHeifFile(std::span<const std::uint8_t> bytes) {
    return FileTypeOf(bytes).Heif;
}

void CheckHeifSignature(std::span<const std::uint8_t> bytes) {
    if (!IsHeifFile(bytes))
        throw EInvalidGraphic(TFailure::NotOfFormat,
                              {.Format = "HEIF", .Detail = "no HEIF or AVIF brand in an ftyp box"});
}

TBitmap DecodeHeif(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata) {
    CheckHeifSignature(bytes);
    const TFileType type = FileTypeOf(bytes);
    CheckCancelled();
    const std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
    if (!context) throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = FormatName(type)});
    // Every side we can hold, and no more: libheif checks it on each image item as it
    // reads the file's boxes, before it allocates anything for the pixels.
    heif_context_set_maximum_image_size_limit(context.get(), MaxBitmapSide);
    Check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                     nullptr),
          type);
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), type);
    const std::unique_ptr<heif_image_handle, THandleRelease> handle(rawHandle);
    // The coded size and the size after the transformations: both are allocated.
    const int ispeWidth = heif_image_handle_get_ispe_width(handle.get());
    const int ispeHeight = heif_image_handle_get_ispe_height(handle.get());
    if (ispeWidth > 0 && ispeHeight > 0) CheckBitmapSize(ispeWidth, ispeHeight);
    CheckGrid(bytes, type);
    CheckBitmapSize(heif_image_handle_get_width(handle.get()),
                    heif_image_handle_get_height(handle.get()));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const bool wide = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    const heif_chroma chroma =
        wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, TOptionsFree> options(
        heif_decoding_options_alloc());
    if (!options) throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = FormatName(type)});
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 0;
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()),
          type);
    const std::unique_ptr<heif_image, TImageRelease> image(rawImage);
    CheckCancelled();

    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    const int bytesPerPixel = (wide ? 2 : 1) * (alpha ? 4 : 3);
    if (!plane || width <= 0 || height <= 0 || bits < 1 || bits > 16 ||
        std::int64_t(stride) < std::int64_t(width) * bytesPerPixel)
        throw EInvalidGraphic(TFailure::NoImage, {.Format = FormatName(type)});
    CheckBitmapSize(width, height);
    // Counted from the image decoded, which is what a lying size box cannot change.
    ExpectRows(height);
    TBitmap picture = TBitmap::Unfilled(width, height, pf24bit);
    const TSource source{plane, stride, alpha, wide, (1u << (wide ? bits : 8)) - 1u};
    ForEachBand(height, DefaultBandRows,
                [&](int y0, int y1) { ConvertRows(source, picture, y0, y1); });
    ClearRowPadding(picture);
    if (metadata) *metadata = MetadataOf(handle.get());
    return picture;
}

} // namespace tavrix::codecs
