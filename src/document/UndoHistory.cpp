#include "UndoHistory.h"

namespace tavrix {

void UndoHistory::Push(const TBitmap& picture) {
    // Copy first: if memory runs out, the history stays as it was.
    TBitmap snapshot(picture);
    snapshots.push_back(std::move(snapshot));
}

bool UndoHistory::PopInto(TBitmap& picture) {
    if (snapshots.empty()) return false;
    // The snapshot's memory becomes the picture's: an undo copies nothing.
    picture.Swap(snapshots.back());
    snapshots.pop_back();
    return true;
}

} // namespace tavrix
