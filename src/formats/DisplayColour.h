#pragma once
// A picture's colour profile applied for display only: the pixels keep the values
// the file stores (the effects work on those), and the screen, taken to be sRGB,
// shows the colours the profile means. lcms2 does the conversion.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tavrix {

class TDisplayTransform {
public:
    // Nothing for an empty, damaged or non-RGB profile: such a picture is shown as
    // it is. The last profile asked for is kept, since a picture is drawn anew
    // after every effect with the same profile.
    static std::shared_ptr<const TDisplayTransform> For(std::span<const std::uint8_t> icc);

    ~TDisplayTransform();
    TDisplayTransform(const TDisplayTransform&) = delete;
    TDisplayTransform& operator=(const TDisplayTransform&) = delete;

    // Converts rows of B, G, R bytes in place, in bands on every core; the same bytes
    // for any number of threads.
    void Apply(std::uint8_t* rows, std::ptrdiff_t stride, int width, int height) const;

private:
    explicit TDisplayTransform(void* transform) : transform(transform) {}
    void* transform; // cmsHTRANSFORM
};

} // namespace tavrix
