#pragma once
// JPEG files with an EXIF block, as phones write them, made from our own encoder's
// output by inserting an APP1 segment after the start-of-image marker.
#include <cstdint>
#include <string>
#include <vector>

namespace tavrix::test {

inline std::vector<std::uint8_t> WithApp1(std::vector<std::uint8_t> jpeg,
                                          const std::vector<std::uint8_t>& payload) {
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, std::uint8_t(length >> 8),
                                         std::uint8_t(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// "Exif\0\0" and a TIFF header whose first directory holds one Orientation entry of
// the given type (3 = SHORT) and value, in either byte order.
inline std::vector<std::uint8_t> ExifOrientationBlock(int value, bool littleEndian = false,
                                                      int type = 3) {
    std::string b("Exif\0\0", 6);
    const auto put16 = [&](unsigned v) {
        b.push_back(char(littleEndian ? v : v >> 8));
        b.push_back(char(littleEndian ? v >> 8 : v));
    };
    const auto put32 = [&](unsigned v) {
        if (littleEndian) {
            put16(v & 0xFFFF), put16(v >> 16);
        } else {
            put16(v >> 16), put16(v & 0xFFFF);
        }
    };
    b += littleEndian ? "II" : "MM";
    put16(42);
    put32(8);      // the first directory follows the header
    put16(1);      // one entry
    put16(0x0112); // Orientation
    put16(unsigned(type));
    put32(1);
    put16(unsigned(value)); // a SHORT sits left-aligned in the four value bytes
    put16(0);
    put32(0); // no next directory
    return {b.begin(), b.end()};
}

} // namespace tavrix::test
