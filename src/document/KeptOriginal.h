#pragma once
#include "PackedPicture.h"
#include "platform/Bitmap.h"

#include <memory>

namespace tavrix {

// The picture as its document was opened, kept for the comparison once the picture
// changes. Packing a photo takes longer than the change that asks for the copy, so
// the copy is made at once and packed on the background lane a moment later, when
// the change is on the screen; until then, and for good when memory runs short for
// the packing, the whole copy is the original. A whole copy would double a large
// photo's memory, so it does not stay longer than that.
class TKeptOriginal {
public:
    // Copies picture; out of memory throws and keeps nothing. Without background the
    // copy is packed at once on the caller's thread.
    TKeptOriginal(const TBitmap& picture, bool background);
    // Stops the packing, if it has not ended, and waits for the lane to let go.
    ~TKeptOriginal();
    TKeptOriginal(const TKeptOriginal&) = delete;
    TKeptOriginal& operator=(const TKeptOriginal&) = delete;

    // The original: the copy itself while it is whole, else unpacked anew.
    std::shared_ptr<const TBitmap> Picture() const;
    void CopyInto(TBitmap& into) const;
    bool Packed() const;

private:
    struct TShared;
    std::shared_ptr<TShared> shared;
};

} // namespace tavrix
