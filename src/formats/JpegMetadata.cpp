// Where a JPEG keeps its metadata: EXIF and XMP in APP1 segments (XMP beyond one
// segment in "extended" pieces), the colour profile in numbered APP2 chunks, IPTC in
// the APP13 block of Photoshop resources.
#include "Codecs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace tavrix::codecs {

namespace {

// The lengths are spelled out because the headers contain zero bytes, at which a view made from a
// plain literal would stop.
constexpr std::string_view ExifHeader("Exif\0\0", 6);
constexpr std::string_view XmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view XmpExtensionHeader("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view IccHeader("ICC_PROFILE\0", 12);
constexpr std::string_view PhotoshopHeader("Photoshop 3.0\0", 14);
constexpr std::uint16_t IptcResource = 0x0404;
// What one APP2 chunk carries of a profile.
constexpr std::size_t IccChunk = 65519;
// With 35 bytes of header, 32 of identifier, 8 of numbers and 2 of length, a full piece makes
// 65477, under the 65535 a segment can state.
constexpr std::size_t XmpExtensionPiece = 65400;

// The size is compared first, so memcmp never reads past a short segment.
bool StartsWith(std::span<const std::uint8_t> data, std::string_view header) {
    return data.size() >= header.size() &&
           std::memcmp(data.data(), header.data(), header.size()) == 0;
}

// The caller must have checked that four bytes are there.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

std::vector<std::uint8_t> Join(std::string_view header, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

// Walks the resources in order and returns the data of the first IPTC one. Each resource is a
// signature, a number, a padded name, a size and padded data. A resource that does not fit ends
// the walk, and the result is then empty.
std::vector<std::uint8_t> IptcOfPhotoshopResources(std::span<const std::uint8_t> r) {
    std::size_t at = 0;
    while (at + 12 <= r.size() && std::memcmp(r.data() + at, "8BIM", 4) == 0) {
        const std::uint16_t id = std::uint16_t(r[at + 4] << 8 | r[at + 5]);
        // The name field counts its length byte and is padded to an even size: an empty name takes
        // 2 bytes, one of three letters takes 4.
        std::size_t name = 1 + std::size_t(r[at + 6]);
        name += name & 1;
        const std::size_t sizeAt = at + 6 + name;
        if (sizeAt + 4 > r.size()) break;
        const std::size_t size = BigEndian32(r.data() + sizeAt);
        const std::size_t dataAt = sizeAt + 4;
        // Compared with what is left instead of added to the position; the check above guarantees
        // that the subtraction does not wrap.
        if (size > r.size() - dataAt) break;
        if (id == IptcResource)
            return {r.begin() + std::ptrdiff_t(dataAt), r.begin() + std::ptrdiff_t(dataAt + size)};
        // The padding byte after odd data is not counted in the size, so it is skipped here.
        at = dataAt + size + (size & 1);
    }
    return {};
}

// Takes one segment at a time and sorts it by marker and header; others are ignored. EXIF, XMP and
// IPTC keep the first block with content, while extension pieces and profile chunks are only
// gathered, for Finish to assemble.
void TJpegMetadataReader::Segment(int marker, std::span<const std::uint8_t> data) {
    if (marker == 0xE1 && StartsWith(data, ExifHeader)) {
        if (exif.empty()) exif.assign(data.begin() + ExifHeader.size(), data.end());
    } else if (marker == 0xE1 && StartsWith(data, XmpHeader)) {
        if (xmp.empty()) xmp.assign(data.begin() + XmpHeader.size(), data.end());
    } else if (marker == 0xE1 && StartsWith(data, XmpExtensionHeader)) {
        const std::size_t head = XmpExtensionHeader.size() + 32 + 8;
        // Covers both the fixed fields read below and at least one byte of content.
        if (data.size() <= head) return;
        const std::uint8_t* p = data.data() + XmpExtensionHeader.size();
        TPiece piece{std::string(reinterpret_cast<const char*>(p), 32),
                     BigEndian32(p + 32),
                     BigEndian32(p + 36),
                     {data.begin() + std::ptrdiff_t(head), data.end()}};
        // Finish allocates a buffer of the stated total, so this limit also bounds that
        // allocation.
        if (piece.Total > MaxXmpExtended) return;
        // More pieces than the largest extension can have only cost memory.
        if (extensionBytes + piece.Bytes.size() > MaxXmpExtended * 2) return;
        extensionBytes += piece.Bytes.size();
        extension.push_back(std::move(piece));
    } else if (marker == 0xE2 && StartsWith(data, IccHeader) &&
               data.size() > IccHeader.size() + 2) {
        const int number = data[IccHeader.size()], count = data[IccHeader.size() + 1];
        // Damage is remembered for good: once chunks disagree on their count, no profile is
        // returned, whatever follows.
        if (iccCount && count != iccCount) iccDamaged = true;
        iccCount = count;
        // Numbers start at 1. Refusing repeats and numbers out of range lets Finish compare just
        // the number of chunks with the count.
        if (number < 1 || number > count || icc.count(number)) iccDamaged = true;
        iccBytes += data.size();
        if (iccBytes > MaxIccProfile) iccDamaged = true;
        if (!iccDamaged)
            icc[number].assign(data.begin() + std::ptrdiff_t(IccHeader.size() + 2), data.end());
    } else if (marker == 0xED && StartsWith(data, PhotoshopHeader)) {
        if (iptc.empty()) iptc = IptcOfPhotoshopResources(data.subspan(PhotoshopHeader.size()));
    }
}

// Call once, after the last segment: the gathered blocks are moved out of the reader.
TPictureMetadata TJpegMetadataReader::Finish() {
    TPictureMetadata m;
    m.Exif = std::move(exif);
    m.Xmp = std::move(xmp);
    m.Iptc = std::move(iptc);
    if (!iccDamaged && iccCount > 0 && int(icc.size()) == iccCount)
        for (auto& [number, bytes] : icc)
            m.Icc.insert(m.Icc.end(), bytes.begin(), bytes.end());
    // The packet names its extension by the digest of the extension's bytes.
    const std::string_view packet(reinterpret_cast<const char*>(m.Xmp.data()), m.Xmp.size());
    for (const TPiece& first : extension) {
        if (packet.find(first.Guid) == std::string_view::npos) continue;
        // Only the first extension the packet names is assembled. Without a packet nothing
        // matches, and the pieces are left out.
        std::vector<std::uint8_t> whole(first.Total);
        std::size_t filled = 0;
        bool fits = true;
        std::vector<std::pair<std::uint32_t, std::size_t>> spans;
        for (const TPiece& p : extension) {
            if (p.Guid != first.Guid) continue;
            // The offset is tested before the subtraction, which therefore cannot wrap, and the
            // copy below stays inside the buffer.
            if (p.Total != first.Total || p.Offset > p.Total ||
                p.Bytes.size() > p.Total - p.Offset) {
                fits = false;
                break;
            }
            std::copy(p.Bytes.begin(), p.Bytes.end(), whole.begin() + p.Offset);
            spans.emplace_back(p.Offset, p.Bytes.size());
            filled += p.Bytes.size();
        }
        // Whole and without overlaps: the pieces, in order, meet end to end.
        std::sort(spans.begin(), spans.end());
        // Pieces at 0 with 65400 bytes and at 65400 with 4600 meet and end at a total of 70000. A
        // repeated piece starts at 0 again instead of 65400 and fails.
        std::size_t end = 0;
        for (const auto& [offset, size] : spans) {
            if (offset != end) fits = false;
            end = offset + size;
        }
        if (fits && filled == first.Total && end == first.Total) {
            m.XmpExtended = std::move(whole);
            m.XmpExtendedGuid = first.Guid;
        }
        break;
    }
    // Comes last because it judges the packet and its extension together.
    DropDamagedBlocks(m);
    return m;
}

// The reverse of TJpegMetadataReader. The data holds the header and content only; the marker and
// length are left to whoever writes the file, as TJpegMoves::Write does.
std::vector<TJpegSegment> JpegSegments(const TPictureMetadata& m) {
    std::vector<TJpegSegment> out;
    if (!m.Exif.empty()) out.push_back({0xE1, Join(ExifHeader, m.Exif)});
    if (!m.Xmp.empty()) out.push_back({0xE1, Join(XmpHeader, m.Xmp)});
    // The identifier has a fixed width of 32 characters in each piece, so an extension with any
    // other is not written. 100000 bytes go out as 65400 at offset 0 and 34600 at offset 65400.
    for (std::size_t at = 0; at < m.XmpExtended.size() && m.XmpExtendedGuid.size() == 32;
         at += XmpExtensionPiece) {
        std::vector<std::uint8_t> piece(XmpExtensionHeader.begin(), XmpExtensionHeader.end());
        piece.insert(piece.end(), m.XmpExtendedGuid.begin(), m.XmpExtendedGuid.end());
        PutBigEndian32(piece, std::uint32_t(m.XmpExtended.size()));
        PutBigEndian32(piece, std::uint32_t(at));
        const std::size_t n = std::min(XmpExtensionPiece, m.XmpExtended.size() - at);
        piece.insert(piece.end(), m.XmpExtended.begin() + std::ptrdiff_t(at),
                     m.XmpExtended.begin() + std::ptrdiff_t(at + n));
        out.push_back({0xE1, std::move(piece)});
    }
    // Rounds up: 70000 bytes make two chunks, of 65519 and 4481, and an empty profile makes none.
    // A full chunk with its 14 bytes of header and 2 of length is exactly 65535.
    const std::size_t chunks = (m.Icc.size() + IccChunk - 1) / IccChunk;
    // The number and the count are single bytes, so a profile that needs more than 255 chunks is
    // left out whole, not cut short.
    for (std::size_t i = 0; i < chunks && chunks <= 255; ++i) {
        std::vector<std::uint8_t> chunk(IccHeader.begin(), IccHeader.end());
        chunk.push_back(std::uint8_t(i + 1));
        chunk.push_back(std::uint8_t(chunks));
        const std::size_t at = i * IccChunk, n = std::min(IccChunk, m.Icc.size() - at);
        chunk.insert(chunk.end(), m.Icc.begin() + std::ptrdiff_t(at),
                     m.Icc.begin() + std::ptrdiff_t(at + n));
        out.push_back({0xE2, std::move(chunk)});
    }
    if (!m.Iptc.empty()) {
        std::vector<std::uint8_t> block(PhotoshopHeader.begin(), PhotoshopHeader.end());
        // The two zeros at the end are an empty name: its length byte and the padding to an even
        // size.
        const std::uint8_t resource[] = {'8', 'B', 'I', 'M', IptcResource >> 8, IptcResource & 0xFF,
                                         0,   0};
        block.insert(block.end(), std::begin(resource), std::end(resource));
        PutBigEndian32(block, std::uint32_t(m.Iptc.size()));
        block.insert(block.end(), m.Iptc.begin(), m.Iptc.end());
        // The padding is not part of the size written above, just as IptcOfPhotoshopResources
        // expects.
        if (m.Iptc.size() & 1) block.push_back(0);
        out.push_back({0xED, std::move(block)});
    }
    return out;
}

} // namespace tavrix::codecs
