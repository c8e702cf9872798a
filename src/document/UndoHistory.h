#pragma once
#include "DocumentIdentity.h"
#include "SnapshotStore.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrix {

// Copies of the picture, oldest first, newest last. Unbounded: every effect adds
// one, every undo takes the newest off. Each step keeps the id of the picture's
// state it was taken from, so the owner can tell whether an undo brings back a
// state it knows (the one last saved), and the identity of the document the picture
// belongs to, since the history spans files. The pixels live in a snapshot store that
// keeps the newest step whole and packs the older ones.
class TUndoHistory {
public:
    explicit TUndoHistory(
        std::shared_ptr<TSnapshotStore> store = std::make_shared<TSnapshotStore>());
    ~TUndoHistory();
    TUndoHistory(const TUndoHistory&) = delete;
    TUndoHistory& operator=(const TUndoHistory&) = delete;

    // Copies picture onto the history; out of memory leaves the history as it was.
    void Push(const TBitmap& picture, std::uint64_t state = 0, TIdentityPointer identity = {});
    // Moves picture onto the history without copying its pixels, leaving it empty;
    // out of memory leaves both the history and picture as they were.
    void Push(TBitmap&& picture, std::uint64_t state, TIdentityPointer identity = {});
    // Forgets every step.
    void Clear();
    // Moves the newest step into picture and gives back its state id; nothing when
    // there is none. The newest step is a swap, an older one is unpacked. A step
    // that cannot be brought back is dropped and throws EStepLost with picture
    // untouched; the next call goes on with the step before it.
    std::optional<std::uint64_t> PopInto(TBitmap& picture);
    std::size_t Count() const { return steps.size(); }
    bool Empty() const { return steps.empty(); }
    // The state id the newest step was taken from; nothing when there is none.
    std::optional<std::uint64_t> NewestState() const {
        if (steps.empty()) return std::nullopt;
        return steps.back().State;
    }
    // The identity that goes with the newest step's picture; nothing when there is none.
    TIdentityPointer NewestIdentity() const {
        return steps.empty() ? nullptr : steps.back().Identity;
    }
    // Copies of the steps, for looking at them without taking them back.
    TBitmap Newest() const { return At(steps.size() - 1); }
    TBitmap At(std::size_t index) const;

    TSnapshotStore& Store() { return *store; }
    const TSnapshotStore& Store() const { return *store; }

private:
    struct Step {
        TSnapshotStore::Id Id;
        std::uint64_t State;
        TIdentityPointer Identity;
    };
    std::shared_ptr<TSnapshotStore> store;
    std::vector<Step> steps;
};

} // namespace tavrix
