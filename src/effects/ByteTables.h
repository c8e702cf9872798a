#pragma once
// Effects of one channel value alone run through 256-entry tables built with their
// exact formula: the same bytes as computing every pixel, at memory speed.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrix {

using TByteTable = std::array<std::uint8_t, 256>;

// bytes[i] = table[bytes[i]] for i < count.
void MapBytes(std::uint8_t* bytes, std::size_t count, const TByteTable& table);

// The same for pixel bytes starting at a pixel's blue: byte i takes tables[i % 3]
// (blue, green, red, in the order of a row).
void MapPixelBytes(std::uint8_t* bytes, std::size_t count, const std::array<TByteTable, 3>& tables);

} // namespace tavrix
