#include "UndoHistory.h"

namespace tavrix {

TUndoHistory::TUndoHistory(std::shared_ptr<TSnapshotStore> store) : store(std::move(store)) {}

TUndoHistory::~TUndoHistory() {
    for (const Step& step : steps)
        store->Drop(step.Id);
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
    if (!steps.empty()) store->KeepWhole(steps.back().Id, false);
    steps.push_back({id, state, std::move(identity)});
}

std::optional<std::uint64_t> TUndoHistory::PopInto(TBitmap& picture) {
    if (steps.empty()) return std::nullopt;
    const Step newest = steps.back();
    try {
        store->Take(newest.Id, picture);
    } catch (const EStepLost&) {
        steps.pop_back();
        if (!steps.empty()) store->KeepWhole(steps.back().Id, true);
        throw;
    }
    steps.pop_back();
    if (!steps.empty()) store->KeepWhole(steps.back().Id, true);
    return newest.State;
}

void TUndoHistory::Clear() {
    for (const Step& step : steps)
        store->Drop(step.Id);
    steps.clear();
}

TBitmap TUndoHistory::At(std::size_t index) const {
    return store->Copy(steps.at(index).Id);
}

} // namespace tavrix
