/*
 * Keeps the undo steps as a stack whose pictures live in the snapshot store, while a step made by
 * a move holds just the move back. Whenever the newest step with pixels changes, the whole mark is
 * moved along, so that the next undo to reach it can swap.
 */
#include "UndoHistory.h"

#include <stdexcept>

namespace tavrix {

TUndoHistory::TUndoHistory(std::shared_ptr<TSnapshotStore> store) : store(std::move(store)) {}

TUndoHistory::~TUndoHistory() {
    // The store is shared and may outlive this history, so its states must be given back here.
    Clear();
}

void TUndoHistory::Push(const TBitmap& picture, std::uint64_t state, TIdentityPointer identity) {
    TBitmap copy(picture);
    Push(std::move(copy), state, std::move(identity));
}

void TUndoHistory::Push(TBitmap&& picture, std::uint64_t state, TIdentityPointer identity) {
    // Reserve first: if memory runs out, the history stays as it was.
    steps.reserve(steps.size() + 1);
    const TSnapshotStore::Id id = store->Put(std::move(picture), true);
    // The step that was newest is packed from now on; the new one stays whole, so
    // that the next undo copies nothing.
    KeepNewestPicturesWhole(false);
    steps.push_back({id, state, std::move(identity), std::nullopt});
}

void TUndoHistory::PushMove(TPixelMove back, std::uint64_t state, TIdentityPointer identity) {
    // Id 0 is a filler: Back being set keeps it from reaching the store. The newest step with
    // pixels is unchanged, so no mark moves.
    steps.push_back({0, state, std::move(identity), back});
}

void TUndoHistory::DropNewest() {
    if (steps.empty()) return;
    const Step newest = steps.back();
    steps.pop_back();
    if (!newest.Back) {
        store->Drop(newest.Id);
        KeepNewestPicturesWhole(true);
    }
}

void TUndoHistory::Settle(const TBitmap& after) {
    if (steps.empty() || !steps.back().Back) return;
    const TSnapshotStore::Id id = store->Put(Moved(after, *steps.back().Back), true);
    // Back is still set, so the search passes over this step and unmarks the older picture;
    // resetting Back first would unmark the new one.
    KeepNewestPicturesWhole(false);
    steps.back().Id = id;
    steps.back().Back.reset();
}

std::optional<std::uint64_t> TUndoHistory::PopInto(TBitmap& picture) {
    if (steps.empty()) return std::nullopt;
    const Step newest = steps.back();
    if (newest.Back) {
        // Made before the pop, so a failure here leaves both the step and picture as they were.
        TBitmap moved = Moved(picture, *newest.Back);
        steps.pop_back();
        picture.Swap(moved);
        return newest.State;
    }
    try {
        store->Take(newest.Id, picture);
    } catch (const EStepLost&) {
        // The store has already forgotten the lost state, so its step goes too. Other exceptions
        // pass by and leave the step for another try.
        steps.pop_back();
        KeepNewestPicturesWhole(true);
        throw;
    }
    steps.pop_back();
    KeepNewestPicturesWhole(true);
    return newest.State;
}

void TUndoHistory::Clear() {
    for (const Step& step : steps)
        if (!step.Back) store->Drop(step.Id);
    steps.clear();
}

TBitmap TUndoHistory::At(std::size_t index) const {
    // An index out of range throws, and so does Newest on an empty history, where the index wraps
    // round to the largest value.
    const Step& step = steps.at(index);
    if (step.Back) throw std::logic_error("an undo step of a move keeps no picture");
    return store->Copy(step.Id);
}

void TUndoHistory::KeepNewestPicturesWhole(bool whole) {
    // With steps picture, picture, move, the move is skipped and the second picture alone is
    // marked.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        if (!step->Back) {
            store->KeepWhole(step->Id, whole);
            return;
        }
}

} // namespace tavrix
