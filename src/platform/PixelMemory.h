#pragma once
#include <cstddef>
#include <cstdint>

namespace tavrix {

// A block of pixel memory. Large pictures are copied often (undo snapshots,
// working copies, temporaries), and the first touch of fresh pages costs far more
// than the copy itself, so blocks come from one pool that keeps recently freed
// blocks for reuse and asks the kernel for huge pages. The pool keeps only a small
// reserve, and nothing idle for more than a few seconds, but for one warm block of a
// photo's size: memory that the undo history no longer needs goes back to the
// system.
class TPixelMemory {
public:
    TPixelMemory() = default;
    // Contents are unspecified unless zeroed is true.
    explicit TPixelMemory(std::size_t size, bool zeroed = true);
    ~TPixelMemory();
    TPixelMemory(TPixelMemory&& other) noexcept;
    TPixelMemory& operator=(TPixelMemory&& other) noexcept;
    TPixelMemory(const TPixelMemory&) = delete;
    TPixelMemory& operator=(const TPixelMemory&) = delete;

    std::uint8_t* Data() { return data; }
    const std::uint8_t* Data() const { return data; }
    std::size_t Size() const { return size; }

private:
    void Release();
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

} // namespace tavrix
