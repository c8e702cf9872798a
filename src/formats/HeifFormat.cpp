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
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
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

// The boxes laid one after another in bytes, each given to fn(type, payload), or to
// fn(type, payload, whole box) where fn wants the box's header too.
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
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        const std::span<const std::uint8_t> whole = bytes.subspan(at, std::size_t(size));
        if constexpr (std::is_invocable_v<Fn, std::string_view, std::span<const std::uint8_t>,
                                          std::span<const std::uint8_t>>)
            fn(type, whole.subspan(header), whole);
        else
            fn(type, whole.subspan(header));
        at += std::size_t(size);
    }
}

// Where an item's data starts: in the file, or (idat) in the idat box.
struct TItemData {
    std::uint64_t offset = 0, length = 0; // length 0: to the end
    bool inIdat = false;
};

struct TGrid {
    std::uint32_t primary = 0;
    bool isGrid = false;
    std::vector<std::uint32_t> tiles;
    std::map<std::uint32_t, TItemData> data;                    // item: its first extent
    std::span<const std::uint8_t> meta, iprp, ipcoBox, ipmaBox; // whole boxes, for a rewrite
    std::map<std::uint32_t, std::vector<int>> properties;       // item: its ipco indexes, from 1
    struct TProperty {
        std::string_view Type;
        std::span<const std::uint8_t> Payload;
    };
    std::vector<TProperty> ipco; // by index - 1
    std::span<const std::uint8_t> idat;
};

void ReadMeta(std::span<const std::uint8_t> meta, TGrid& g) {
    ForEachBox(meta, [&](std::string_view type, std::span<const std::uint8_t> box,
                         std::span<const std::uint8_t> whole) {
        TReader r{box};
        if (type == "iprp" && g.iprp.empty()) g.iprp = whole;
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
                           if (!e.ok || e.at + 4 > infe.size()) return;
                           if (id == g.primary && std::memcmp(infe.data() + e.at, "grid", 4) == 0)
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
            ForEachBox(box, [&](std::string_view t, std::span<const std::uint8_t> part,
                                std::span<const std::uint8_t> whole) {
                if (t == "ipco" && g.ipcoBox.empty()) g.ipcoBox = whole;
                if (t == "ipma" && g.ipmaBox.empty()) g.ipmaBox = whole;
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
                    const auto length = r.Read(lengthSize);
                    if (k == 0 && method < 2 && r.ok)
                        g.data.emplace(id, TItemData{base + offset, length, method == 1});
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

// A tile's size as its codec codes it, and as it is shown once HEVC's conformance
// window has cut off the padding the coding needed.
struct TCodedSize {
    TSize coded, shown;
};

// The sizes an HEVC sequence parameter set codes; nal is the whole NAL unit, its
// two-byte header first.
std::optional<TCodedSize> HevcSpsSize(std::span<const std::uint8_t> nal) {
    TBits b;
    // Without the emulation prevention bytes (0 0 3); the sizes come well within the
    // first bytes of the set.
    for (std::size_t i = 2; i < std::min<std::size_t>(nal.size(), 1024); ++i)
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
    const std::uint64_t chroma = b.Golomb();
    const bool separatePlanes = chroma == 3 && b.Read(1);
    const std::uint64_t width = b.Golomb(), height = b.Golomb();
    TCodedSize size{{width, height}, {width, height}};
    if (b.Read(1)) {
        // The window counts chroma samples: two luma samples across in 4:2:0 and 4:2:2,
        // two down in 4:2:0.
        const std::uint64_t unitX = !separatePlanes && (chroma == 1 || chroma == 2) ? 2 : 1;
        const std::uint64_t unitY = !separatePlanes && chroma == 1 ? 2 : 1;
        const std::uint64_t left = b.Golomb(), right = b.Golomb();
        const std::uint64_t top = b.Golomb(), bottom = b.Golomb();
        const std::uint64_t cutX = unitX * (left + right), cutY = unitY * (top + bottom);
        if (cutX >= width || cutY >= height) return std::nullopt;
        size.shown = {width - cutX, height - cutY};
    }
    if (!b.ok) return std::nullopt;
    return size;
}

// The sizes the sequence parameter set in an hvcC box codes.
std::optional<TCodedSize> HevcConfigSize(std::span<const std::uint8_t> hvcc) {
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
            if (nalType == 33) return HevcSpsSize(nal);
        }
    }
    return std::nullopt;
}

// The sizes the first sequence parameter set among an item's NAL units codes, for
// a file that sends its parameter sets with the data rather than in hvcC. Each unit
// follows its length in lengthSize bytes.
std::optional<TCodedSize> HevcDataSize(std::span<const std::uint8_t> data, int lengthSize) {
    TReader r{data};
    while (r.at < data.size()) {
        const auto length = r.Read(lengthSize);
        if (!r.ok || length < 2 || length > data.size() - r.at) return std::nullopt;
        const std::span<const std::uint8_t> nal = data.subspan(r.at, std::size_t(length));
        r.at += std::size_t(length);
        if ((nal[0] >> 1 & 0x3F) == 33) return HevcSpsSize(nal);
    }
    return std::nullopt;
}

// The largest frame the first AV1 sequence header among OBUs allows: those of an av1C
// box's configuration, or those of the item's data, which is where a file whose av1C
// carries none has it.
std::optional<TCodedSize> Av1SequenceSize(std::span<const std::uint8_t> obus) {
    std::size_t at = 0;
    while (at < obus.size()) {
        const std::uint8_t header = obus[at++];
        const int type = header >> 3 & 15;
        if (header & 4) ++at; // the extension byte
        std::uint64_t size = obus.size() - std::min(at, obus.size());
        if (header & 2) { // leb128
            size = 0;
            for (int i = 0; i < 8 && at < obus.size(); ++i) {
                size |= std::uint64_t(obus[at] & 0x7F) << (7 * i);
                if (!(obus[at++] & 0x80)) break;
            }
        }
        if (at > obus.size() || size > obus.size() - at) return std::nullopt;
        if (type != 1) {
            at += std::size_t(size);
            continue;
        }
        TBits b;
        b.bytes.assign(obus.begin() + std::ptrdiff_t(at),
                       obus.begin() + std::ptrdiff_t(at + std::min<std::size_t>(size, 1024)));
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
        return TCodedSize{{width, height}, {width, height}};
    }
    return std::nullopt;
}

// The bytes of an item's first extent, no further than the file or idat holds them.
std::span<const std::uint8_t> ItemData(std::span<const std::uint8_t> bytes, const TGrid& g,
                                       std::uint32_t item) {
    const auto found = g.data.find(item);
    if (found == g.data.end()) return {};
    const TItemData& d = found->second;
    const std::span<const std::uint8_t> from = d.inIdat ? g.idat : bytes;
    if (d.offset >= from.size()) return {};
    const std::uint64_t available = from.size() - d.offset;
    return from.subspan(std::size_t(d.offset),
                        std::size_t(d.length ? std::min(d.length, available) : available));
}

// The size of the tile as it is coded, from its HEVC or AV1 configuration or, when
// that holds no parameters, from the start of its data; nothing for a codec this
// libheif cannot decode anyway. known says whether the codec is one of the two.
std::optional<TCodedSize> TileCodedSize(std::span<const std::uint8_t> bytes, const TGrid& g,
                                        std::uint32_t tile, bool& known) {
    known = true;
    if (const auto hvcc = PropertyOf(g, tile, "hvcC"); !hvcc.empty()) {
        if (auto size = HevcConfigSize(hvcc)) return size;
        if (hvcc.size() < 22) return std::nullopt;
        return HevcDataSize(ItemData(bytes, g, tile), (hvcc[21] & 3) + 1);
    }
    if (const auto av1c = PropertyOf(g, tile, "av1C"); !av1c.empty()) {
        if (av1c.size() > 4)
            if (auto size = Av1SequenceSize(av1c.subspan(4))) return size;
        return Av1SequenceSize(ItemData(bytes, g, tile));
    }
    known = false;
    return std::nullopt;
}

void Append16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Append16(out, v >> 16);
    Append16(out, v);
}

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A box of the type around payload.
std::vector<std::uint8_t> Box(const char* type, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> box;
    Append32(box, std::uint32_t(8 + payload.size()));
    box.insert(box.end(), type, type + 4);
    Append(box, payload);
    return box;
}

// What follows a box's header.
std::span<const std::uint8_t> PayloadOf(std::span<const std::uint8_t> whole) {
    return whole.subspan(BigEndian32(whole.data()) == 1 ? 16 : 8);
}

// The file as libheif is to read it: the file itself with a few four-byte words
// changed, then a tail.
struct TMendedFile {
    std::span<const std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::uint32_t>> words; // at: big-endian value
    std::vector<std::uint8_t> tail;
    std::size_t at = 0;

    std::size_t Size() const { return bytes.size() + tail.size(); }
    void Read(std::uint8_t* out, std::size_t size) {
        const std::size_t fromBytes = at < bytes.size() ? std::min(size, bytes.size() - at) : 0;
        if (fromBytes) std::memcpy(out, bytes.data() + at, fromBytes);
        if (size > fromBytes)
            std::memcpy(out + fromBytes, tail.data() + (at + fromBytes - bytes.size()),
                        size - fromBytes);
        at += size;
    }
};

void ReadMended(TMendedFile& file, std::uint8_t* out, std::size_t size) {
    const std::size_t from = file.at;
    file.Read(out, size);
    for (const auto& [word, value] : file.words)
        for (std::size_t i = 0; i < 4; ++i)
            if (word + i >= from && word + i < from + size)
                out[word + i - from] = std::uint8_t(value >> (24 - 8 * i));
}

const heif_reader MendedFileReader{
    .reader_api_version = 1,
    .get_position = [](void* file) { return std::int64_t(static_cast<TMendedFile*>(file)->at); },
    .read =
        [](void* data, std::size_t size, void* userdata) {
            auto* file = static_cast<TMendedFile*>(userdata);
            if (size > file->Size() - std::min(file->at, file->Size())) return -1;
            ReadMended(*file, static_cast<std::uint8_t*>(data), size);
            return 0;
        },
    .seek =
        [](std::int64_t position, void* userdata) {
            auto* file = static_cast<TMendedFile*>(userdata);
            if (position < 0 || std::uint64_t(position) > file->Size()) return -1;
            file->at = std::size_t(position);
            return 0;
        },
    .wait_for_file_size =
        [](std::int64_t size, void* file) {
            return size >= 0 && std::uint64_t(size) <= static_cast<TMendedFile*>(file)->Size()
                       ? heif_reader_grow_status_size_reached
                       : heif_reader_grow_status_size_beyond_eof;
        },
};

// Gives every tile of the grid that has no size box one of size (what the tiles of a
// grid share), for libheif lays the tiles out by their size boxes and would put every
// tile without one at the top left. The meta box is rebuilt, with the new box added to
// its properties, at the end of the file, and the old one becomes a free box, so that no
// offset into the file moves. Nothing when the boxes are beyond mending.
std::optional<TMendedFile> WithTileSizes(std::span<const std::uint8_t> bytes, const TGrid& g,
                                         TSize size) {
    if (g.meta.empty() || g.iprp.empty() || g.ipcoBox.empty() || g.ipmaBox.empty() ||
        size.first > 0xFFFFFFFF || size.second > 0xFFFFFFFF)
        return std::nullopt;
    std::set<std::uint32_t> lacking;
    for (std::uint32_t tile : g.tiles)
        if (PropertyOf(g, tile, "ispe").size() < 12) lacking.insert(tile);
    if (lacking.empty()) return std::nullopt;

    std::vector<std::uint8_t> ipco(PayloadOf(g.ipcoBox).begin(), PayloadOf(g.ipcoBox).end());
    std::uint32_t properties = 0;
    ForEachBox(PayloadOf(g.ipcoBox),
               [&](std::string_view, std::span<const std::uint8_t>) { ++properties; });
    const std::uint32_t index = properties + 1;
    if (index > 0x7FFF) return std::nullopt;
    std::vector<std::uint8_t> ispe(4, 0);
    Append32(ispe, std::uint32_t(size.first));
    Append32(ispe, std::uint32_t(size.second));
    Append(ipco, Box("ispe", ispe));

    // The associations again, with two-byte indexes so that the new one always fits.
    TReader e{PayloadOf(g.ipmaBox)};
    const auto head = std::uint32_t(e.Read(4));
    const int version = int(head >> 24);
    const bool wide = head & 1;
    const int idSize = version < 1 ? 2 : 4;
    const auto entries = e.Read(4);
    std::vector<std::uint8_t> ipma;
    Append32(ipma, head | 1);
    Append32(ipma, 0);
    std::uint32_t written = 0;
    const auto entry = [&](std::uint32_t id, const std::vector<std::uint32_t>& list) {
        if (idSize == 2) {
            Append16(ipma, id);
        } else {
            Append32(ipma, id);
        }
        ipma.push_back(std::uint8_t(list.size()));
        for (std::uint32_t v : list)
            Append16(ipma, v);
        ++written;
    };
    for (std::uint64_t i = 0; i < entries && e.ok; ++i) {
        const auto id = std::uint32_t(e.Read(idSize));
        const auto count = e.Read(1);
        std::vector<std::uint32_t> list;
        for (std::uint64_t k = 0; k < count && e.ok; ++k) {
            const auto v = std::uint32_t(e.Read(wide ? 2 : 1));
            list.push_back(wide ? v : (v & 0x80) << 8 | (v & 0x7F));
        }
        if (list.size() < 255 && lacking.erase(id)) list.push_back(index);
        entry(id, list);
    }
    if (!e.ok) return std::nullopt;
    for (std::uint32_t tile : lacking)
        if (idSize == 4 || tile <= 0xFFFF) entry(tile, {index});
    ipma[4] = std::uint8_t(written >> 24), ipma[5] = std::uint8_t(written >> 16);
    ipma[6] = std::uint8_t(written >> 8), ipma[7] = std::uint8_t(written);

    std::vector<std::uint8_t> iprp;
    ForEachBox(PayloadOf(g.iprp), [&](std::string_view, std::span<const std::uint8_t>,
                                      std::span<const std::uint8_t> whole) {
        if (whole.data() == g.ipcoBox.data()) {
            Append(iprp, Box("ipco", ipco));
        } else if (whole.data() == g.ipmaBox.data()) {
            Append(iprp, Box("ipma", ipma));
        } else {
            Append(iprp, whole);
        }
    });
    const std::span<const std::uint8_t> inMeta = PayloadOf(g.meta);
    std::vector<std::uint8_t> meta(inMeta.begin(), inMeta.begin() + 4);
    ForEachBox(inMeta.subspan(4), [&](std::string_view, std::span<const std::uint8_t>,
                                      std::span<const std::uint8_t> whole) {
        if (whole.data() == g.iprp.data()) {
            Append(meta, Box("iprp", iprp));
        } else {
            Append(meta, whole);
        }
    });

    TMendedFile mended{.bytes = bytes, .tail = Box("meta", meta)};
    mended.words.emplace_back(std::size_t(g.meta.data() - bytes.data()) + 4, 0x66726565); // free
    // A last box that runs to the end of the file would swallow the new meta box.
    std::span<const std::uint8_t> last;
    ForEachBox(bytes, [&](std::string_view, std::span<const std::uint8_t>,
                          std::span<const std::uint8_t> whole) { last = whole; });
    if (last.empty() || std::size_t(last.data() - bytes.data()) + last.size() != bytes.size())
        return std::nullopt;
    if (BigEndian32(last.data()) == 0) {
        if (last.size() > 0xFFFFFFFF) return std::nullopt;
        mended.words.emplace_back(std::size_t(last.data() - bytes.data()),
                                  std::uint32_t(last.size()));
    }
    return mended;
}

// Refuses a primary grid image whose tiles, as they are coded, do not make up its
// canvas (more than a row or column of tiles too few or too many), and one whose
// tiles' coded size cannot be read. Gives the file mended when its tiles carry no size
// boxes of their own.
std::optional<TMendedFile> CheckGrid(std::span<const std::uint8_t> bytes, const TFileType& type) {
    TGrid g;
    ForEachBox(bytes, [&](std::string_view t, std::span<const std::uint8_t> box,
                          std::span<const std::uint8_t> whole) {
        if (t == "meta" && box.size() > 4 && g.meta.empty()) {
            g.meta = whole;
            ReadMeta(box.subspan(4), g);
        }
    });
    if (!g.isGrid || g.tiles.empty()) return std::nullopt;
    TReader r{ItemData(bytes, g, g.primary)};
    r.Read(1);
    const bool wide = r.Read(1) & 1;
    const std::uint64_t rows = r.Read(1) + 1, columns = r.Read(1) + 1;
    const std::uint64_t width = r.Read(wide ? 4 : 2), height = r.Read(wide ? 4 : 2);
    if (!r.ok) return std::nullopt;
    const std::uint32_t tile = g.tiles.front();
    bool known = false;
    const std::optional<TCodedSize> coded = TileCodedSize(bytes, g, tile, known);
    if (!known) return std::nullopt; // a codec this libheif cannot decode anyway
    TSize declared{0, 0};
    if (const auto ispe = PropertyOf(g, tile, "ispe"); ispe.size() >= 12) {
        TReader e{ispe};
        e.Read(4);
        declared.first = e.Read(4);
        declared.second = e.Read(4);
    }
    // The tiles are laid out by the first one's size box, or by the size it shows
    // without one, but what libheif pastes is what is coded: the size box is trusted
    // no further than the coded size.
    const std::uint64_t tileWidth = !coded           ? 0
                                    : declared.first ? std::min(declared.first, coded->coded.first)
                                                     : coded->shown.first;
    const std::uint64_t tileHeight = !coded ? 0
                                     : declared.second
                                         ? std::min(declared.second, coded->coded.second)
                                         : coded->shown.second;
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
    return WithTileSizes(bytes, g, {layoutWidth, layoutHeight});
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
    std::optional<TMendedFile> mended;
    std::unique_ptr<heif_context, TContextFree> context;
    std::unique_ptr<heif_image_handle, THandleRelease> handle;
    // Reads the file's boxes, or the mended file's, and takes the primary image.
    const auto open = [&] {
        handle.reset();
        context.reset(heif_context_alloc());
        if (!context) throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = FormatName(type)});
        // Every side we can hold, and no more: libheif checks it on each image item as it
        // reads the file's boxes, before it allocates anything for the pixels.
        heif_context_set_maximum_image_size_limit(context.get(), MaxBitmapSide);
        Check(mended ? heif_context_read_from_reader(context.get(), &MendedFileReader, &*mended,
                                                     nullptr)
                     : heif_context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                                  bytes.size(), nullptr),
              type);
        heif_image_handle* rawHandle = nullptr;
        Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), type);
        handle.reset(rawHandle);
    };
    open();
    // The coded size and the size after the transformations: both are allocated.
    const int ispeWidth = heif_image_handle_get_ispe_width(handle.get());
    const int ispeHeight = heif_image_handle_get_ispe_height(handle.get());
    if (ispeWidth > 0 && ispeHeight > 0) CheckBitmapSize(ispeWidth, ispeHeight);
    mended = CheckGrid(bytes, type);
    if (mended) open();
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
