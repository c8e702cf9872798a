#pragma once

namespace tavrix {

// An integer limited to a channel value 0..255.
inline constexpr int ClampByte(int value) {
    return value > 255 ? 255 : (value < 0 ? 0 : value);
}

} // namespace tavrix
