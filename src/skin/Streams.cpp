/*
 * Layers exact transfers and little-endian integers over the Read and Write primitives, and
 * implements those in memory. ReadBuffer and WriteBuffer turn a short transfer into an exception.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>

namespace tavrix {

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    // A zero count skips Read, so an empty vector's data pointer is never passed on.
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

std::int32_t TStream::ReadInt32() {
    std::uint8_t b[4];
    ReadBuffer(b, 4);
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

void TStream::WriteInt32(std::int32_t value) {
    const std::uint32_t v = std::uint32_t(value);
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

void TStream::WriteUInt16(std::uint16_t value) {
    const std::uint8_t b[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
    WriteBuffer(b, 2);
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // The position may lie past the end; testing it first keeps the unsigned subtraction from
    // wrapping.
    const std::size_t n = position < data.size() ? std::min(count, data.size() - position) : 0;
    if (n) std::memcpy(buffer, data.data() + position, n);
    position += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    // Returning early keeps an empty write from growing the data to a position beyond its end.
    if (count == 0) return 0;
    if (position + count > data.size()) data.resize(position + count);
    std::memcpy(data.data() + position, buffer, count);
    position += count;
    return count;
}

void TMemoryStream::SetPosition(std::int64_t value) {
    // Negative values become 0; there is no upper limit.
    position = std::size_t(std::max<std::int64_t>(value, 0));
}

} // namespace tavrix
