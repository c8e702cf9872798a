#include "UndoHistory.h"

namespace tavrix {

UndoHistory::UndoHistory(std::shared_ptr<SnapshotStore> store) : store(std::move(store)) {}

UndoHistory::~UndoHistory() {
    for (const Step& step : steps)
        store->Drop(step.Id);
}

void UndoHistory::Push(const TBitmap& picture, std::uint64_t state) {
    TBitmap copy(picture);
    Push(std::move(copy), state);
}

void UndoHistory::Push(TBitmap&& picture, std::uint64_t state) {
    // Reserve first: if memory runs out, the history stays as it was.
    steps.reserve(steps.size() + 1);
    const SnapshotStore::Id id = store->Put(std::move(picture), true);
    // The step that was newest is packed from now on; the new one stays whole, so
    // that the next undo copies nothing.
    if (!steps.empty()) store->KeepWhole(steps.back().Id, false);
    steps.push_back({id, state});
}

std::optional<std::uint64_t> UndoHistory::PopInto(TBitmap& picture) {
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

void UndoHistory::Clear() {
    for (const Step& step : steps)
        store->Drop(step.Id);
    steps.clear();
}

TBitmap UndoHistory::At(std::size_t index) const {
    return store->Copy(steps.at(index).Id);
}

} // namespace tavrix
