#pragma once
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrix {

// Full copies of the picture, oldest first, newest last. Unbounded: every effect
// adds one, every undo takes the newest off. Each snapshot keeps the id of the
// picture's state it was taken from, so the owner can tell whether an undo brings
// back a state it knows (the one last saved).
class UndoHistory {
public:
    void Push(const TBitmap& picture, std::uint64_t state = 0);
    // Moves the newest snapshot into picture and gives back its state id; nothing
    // when there is none.
    std::optional<std::uint64_t> PopInto(TBitmap& picture);
    std::size_t Count() const { return snapshots.size(); }
    bool Empty() const { return snapshots.empty(); }
    const TBitmap& Newest() const { return snapshots.back(); }
    const TBitmap& At(std::size_t index) const { return snapshots[index]; }

private:
    std::vector<TBitmap> snapshots;
    std::vector<std::uint64_t> states; // beside snapshots, index for index
};

} // namespace tavrix
