#include "PixelMemory.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace tavrix {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
// Blocks below this size come from the ordinary heap: pooling them gains nothing.
constexpr std::size_t PooledFrom = std::size_t(1) << 20;
#ifdef TAVRIX_HEAP_PIXELS
constexpr bool PixelPoolEnabled = false;
#else
constexpr bool PixelPoolEnabled = true;
#endif
// The pool keeps at most this much freed memory around: enough for the working
// copy and the temporary of an effect on a large photo, little enough that memory
// the undo history has given up goes back to the system.
constexpr std::size_t PoolLimit = std::size_t(96) << 20;
// A block nobody has asked for in this long goes back too.
constexpr std::chrono::seconds IdleLimit(5);

struct TFreeBlock {
    std::uint8_t* data;
    std::size_t capacity;
    std::chrono::steady_clock::time_point freed;
};

struct TPool {
    std::mutex lock;
    std::vector<TFreeBlock> blocks;
    std::size_t held = 0;
    // One block beyond the limit and the idle time: the last one freed that the
    // limit could not hold, a photo's size. The next command on that photo takes
    // it, its pages already touched, where a fresh block would cost the photo's
    // size in page faults before any work is done.
    TFreeBlock warm{nullptr, 0, {}};

    ~TPool() {
        for (const TFreeBlock& b : blocks)
            munmap(b.data, b.capacity);
        if (warm.data) munmap(warm.data, warm.capacity);
    }
};

TPool& ThePool() {
    static TPool pool;
    return pool;
}

std::size_t RoundUp(std::size_t size) {
    return (size + HugePage - 1) / HugePage * HugePage;
}

// Takes the blocks idle too long off the pool, to be unmapped outside the lock.
std::vector<TFreeBlock> TakeIdle(TPool& pool) {
    std::vector<TFreeBlock> idle;
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pool.blocks.size();) {
        if (now - pool.blocks[i].freed < IdleLimit) {
            ++i;
            continue;
        }
        idle.push_back(pool.blocks[i]);
        pool.held -= pool.blocks[i].capacity;
        pool.blocks.erase(pool.blocks.begin() + std::ptrdiff_t(i));
    }
    return idle;
}

void Unmap(const std::vector<TFreeBlock>& blocks) {
    for (const TFreeBlock& b : blocks)
        if (b.data) munmap(b.data, b.capacity);
}

// The warm block serves a request this much smaller than itself: a photo turned a
// quarter has rows padded otherwise, or a crop took a sliver off.
bool WarmFits(std::size_t warm, std::size_t capacity) {
    return warm >= capacity && warm - capacity <= capacity / 8;
}

// A block of exactly capacity bytes, or the warm block when it fits, with the
// capacity it has; nothing when the pool holds none.
TFreeBlock TakeFromPool(std::size_t capacity) {
    TPool& pool = ThePool();
    std::vector<TFreeBlock> idle;
    TFreeBlock found{nullptr, 0, {}};
    {
        const std::lock_guard guard(pool.lock);
        idle = TakeIdle(pool);
        for (std::size_t i = 0; i < pool.blocks.size(); ++i) {
            if (pool.blocks[i].capacity != capacity) continue;
            found = pool.blocks[i];
            pool.held -= capacity;
            pool.blocks.erase(pool.blocks.begin() + std::ptrdiff_t(i));
            break;
        }
        if (!found.data && pool.warm.data && WarmFits(pool.warm.capacity, capacity))
            found = std::exchange(pool.warm, TFreeBlock{nullptr, 0, {}});
    }
    Unmap(idle);
    return found;
}

void GiveToPool(std::uint8_t* data, std::size_t capacity) {
    TPool& pool = ThePool();
    std::vector<TFreeBlock> idle;
    const TFreeBlock block{data, capacity, std::chrono::steady_clock::now()};
    {
        const std::lock_guard guard(pool.lock);
        idle = TakeIdle(pool);
        if (pool.held + capacity <= PoolLimit) {
            pool.blocks.push_back(block);
            pool.held += capacity;
        } else {
            // The newest stays warm: the picture being worked on is the one it fits.
            idle.push_back(std::exchange(pool.warm, block));
        }
    }
    Unmap(idle);
}

} // namespace

TPixelMemory::TPixelMemory(std::size_t size, bool zeroed) : size(size) {
    if (size == 0) return;
    // Sanitizer builds take every block from the heap at its exact size, so that
    // AddressSanitizer sees a row overrun past the block and a use after release.
    if (!PixelPoolEnabled || size < PooledFrom) {
        capacity = size;
        data = static_cast<std::uint8_t*>(::operator new(size));
        if (zeroed) std::memset(data, 0, size);
        return;
    }
    capacity = RoundUp(size);
    if (const TFreeBlock reused = TakeFromPool(capacity); reused.data) {
        data = reused.data;
        capacity = reused.capacity;
        if (zeroed) std::memset(data, 0, size);
        return;
    }
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, capacity, MADV_HUGEPAGE);
    data = static_cast<std::uint8_t*>(p); // fresh anonymous pages are already zero
}

TPixelMemory::~TPixelMemory() {
    Release();
}

TPixelMemory::TPixelMemory(TPixelMemory&& other) noexcept
    : data(other.data), size(other.size), capacity(other.capacity) {
    other.data = nullptr;
    other.size = other.capacity = 0;
}

TPixelMemory& TPixelMemory::operator=(TPixelMemory&& other) noexcept {
    if (this != &other) {
        Release();
        data = other.data;
        size = other.size;
        capacity = other.capacity;
        other.data = nullptr;
        other.size = other.capacity = 0;
    }
    return *this;
}

void TPixelMemory::Release() {
    if (!data) return;
    if (!PixelPoolEnabled || capacity < PooledFrom)
        ::operator delete(data);
    else
        GiveToPool(data, capacity);
    data = nullptr;
    size = capacity = 0;
}

} // namespace tavrix
