#include "KeptOriginal.h"

#include "platform/Parallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tavrix {

namespace {

// The change that made the copy is still on its way to the screen (the view's
// pyramid, the frame), and packing would take a core from it.
constexpr std::chrono::milliseconds PackingDelay(250);

} // namespace

struct TKeptOriginal::TShared {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<const TBitmap> whole; // until packed, or for good when that failed
    TPackedLayout layout;
    TPageBytes bytes;
    bool packing = false;
    std::atomic<bool> dropped = false; // nobody wants it any more: no need to wait or pack

    void Pack() {
        TPackedLayout packedLayout;
        TPageBytes packed;
        try {
            packed = PackPicture(*whole, packedLayout, &dropped);
        } catch (...) {
            // Out of memory: the whole copy stays the original.
            return;
        }
        if (dropped) return;
        const std::lock_guard guard(lock);
        layout = std::move(packedLayout);
        bytes = std::move(packed);
        whole.reset();
    }
};

TKeptOriginal::TKeptOriginal(const TBitmap& picture, bool background)
    : shared(std::make_shared<TShared>()) {
    shared->whole = std::make_shared<const TBitmap>(picture);
    if (!background) {
        shared->Pack();
        return;
    }
    shared->packing = true;
    RunOnBackgroundLane([kept = shared] {
        {
            std::unique_lock guard(kept->lock);
            kept->changed.wait_for(guard, PackingDelay, [&kept] { return kept->dropped.load(); });
        }
        if (!kept->dropped) kept->Pack();
        {
            const std::lock_guard guard(kept->lock);
            kept->packing = false;
        }
        kept->changed.notify_all();
    });
}

TKeptOriginal::~TKeptOriginal() {
    std::unique_lock guard(shared->lock);
    shared->dropped = true;
    shared->changed.notify_all();
    // The lane's job reads the copy; it ends before the copy goes.
    shared->changed.wait(guard, [this] { return !shared->packing; });
}

std::shared_ptr<const TBitmap> TKeptOriginal::Picture() const {
    std::unique_lock guard(shared->lock);
    if (shared->whole) return shared->whole;
    auto unpacked = std::make_shared<TBitmap>();
    UnpackPicture(shared->layout, shared->bytes.Data(), *unpacked);
    return unpacked;
}

void TKeptOriginal::CopyInto(TBitmap& into) const {
    std::unique_lock guard(shared->lock);
    if (shared->whole)
        into = *shared->whole;
    else
        UnpackPicture(shared->layout, shared->bytes.Data(), into);
}

bool TKeptOriginal::Packed() const {
    const std::lock_guard guard(shared->lock);
    return !shared->whole;
}

} // namespace tavrix
