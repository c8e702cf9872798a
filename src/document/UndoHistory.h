#pragma once
#include "DocumentIdentity.h"
#include "SnapshotStore.h"
#include "effects/Transforms.h"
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
// keeps the newest step with pixels whole and packs the older ones. A step after a
// turn or a flip keeps no pixels, only the move that takes the picture back to it.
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
    // A step that keeps no pixels: its picture is the one after it moved by back.
    void PushMove(TPixelMove back, std::uint64_t state, TIdentityPointer identity = {});
    // The move that brings back the newest step, when that step keeps no pixels.
    std::optional<TPixelMove> NewestMove() const {
        if (steps.empty()) return std::nullopt;
        return steps.back().Back;
    }
    // Forgets the newest step, if any.
    void DropNewest();
    // Gives the newest step pixels of its own when it keeps a move: after is the
    // picture the move starts from, about to be replaced by one that does not follow
    // on from it (another file). Out of memory leaves the history as it was.
    void Settle(const TBitmap& after);
    // Forgets every step.
    void Clear();
    // Moves the newest step into picture and gives back its state id; nothing when
    // there is none. The newest step is a swap, an older one is unpacked; one that
    // keeps no pixels is moved back from what picture holds. A step that cannot be
    // brought back is dropped and throws EStepLost with picture untouched; the next
    // call goes on with the step before it.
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
    // Copies of the steps that keep pixels, for looking at them without taking them
    // back.
    TBitmap Newest() const { return At(steps.size() - 1); }
    TBitmap At(std::size_t index) const;

    TSnapshotStore& Store() { return *store; }
    const TSnapshotStore& Store() const { return *store; }

private:
    struct Step {
        TSnapshotStore::Id Id; // none for a step that keeps no pixels
        std::uint64_t State;
        TIdentityPointer Identity;
        std::optional<TPixelMove> Back;
    };
    // The newest step that keeps pixels is kept whole, so that the undo that reaches
    // it copies nothing.
    void KeepNewestPicturesWhole(bool whole);
    std::shared_ptr<TSnapshotStore> store;
    std::vector<Step> steps;
};

} // namespace tavrix
