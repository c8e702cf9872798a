#include "UndoHistory.h"

namespace tavrix {

void UndoHistory::Push(const TBitmap& picture, std::uint64_t state) {
    // Copy and reserve first: if memory runs out, the history stays as it was.
    TBitmap snapshot(picture);
    states.reserve(states.size() + 1);
    snapshots.push_back(std::move(snapshot));
    states.push_back(state);
}

std::optional<std::uint64_t> UndoHistory::PopInto(TBitmap& picture) {
    if (snapshots.empty()) return std::nullopt;
    // The snapshot's memory becomes the picture's: an undo copies nothing.
    picture.Swap(snapshots.back());
    snapshots.pop_back();
    const std::uint64_t state = states.back();
    states.pop_back();
    return state;
}

} // namespace tavrix
