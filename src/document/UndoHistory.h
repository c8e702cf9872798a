#pragma once
#include "platform/Bitmap.h"

#include <cstddef>
#include <vector>

namespace tavrix {

// Full copies of the picture, oldest first, newest last. Unbounded: every effect
// adds one, every undo takes the newest off.
class UndoHistory {
public:
    void Push(const TBitmap& picture);
    // Moves the newest snapshot into picture; false when there is none.
    bool PopInto(TBitmap& picture);
    std::size_t Count() const { return snapshots.size(); }
    bool Empty() const { return snapshots.empty(); }
    const TBitmap& Newest() const { return snapshots.back(); }
    const TBitmap& At(std::size_t index) const { return snapshots[index]; }

private:
    std::vector<TBitmap> snapshots;
};

} // namespace tavrix
