#include "Orientation.h"

#include <atomic>
#include <cstring>
#include <libexif/exif-data.h>
#include <memory>

namespace tavrix {

namespace {

std::atomic<TOrientationRule> Rule{TOrientationRule::Upright};

struct TExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

void SetOrientationRule(TOrientationRule rule) {
    Rule = rule;
}
TOrientationRule OrientationRule() {
    return Rule;
}

int ExifOrientation(std::span<const std::uint8_t> app1) {
    static constexpr std::uint8_t Signature[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < sizeof Signature || std::memcmp(app1.data(), Signature, sizeof Signature))
        return 1;
    std::unique_ptr<ExifData, TExifDataRelease> data(exif_data_new());
    if (!data) return 1;
    // Left to itself the library "repairs" the block by adding the tags a camera must
    // write, with default values; only what the file says counts here.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), app1.data(), unsigned(app1.size()));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
        entry->size < 2)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

namespace {

// Where the viewer's pixel (x, y) lies in a stored picture of w x h.
void StoredPosition(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
    sx = x, sy = y;
    switch (orientation) {
    case 2:
        sx = w - 1 - x;
        break;
    case 3:
        sx = w - 1 - x, sy = h - 1 - y;
        break;
    case 4:
        sy = h - 1 - y;
        break;
    case 5:
        sx = y, sy = x;
        break;
    case 6:
        sx = y, sy = h - 1 - x;
        break;
    case 7:
        sx = w - 1 - y, sy = h - 1 - x;
        break;
    case 8:
        sx = w - 1 - y, sy = x;
        break;
    }
}

} // namespace

TBitmap Oriented(const TBitmap& stored, int orientation) {
    if (orientation <= 1 || orientation > 8 || stored.Empty()) return stored;
    const int w = stored.Width(), h = stored.Height();
    const bool swapped = orientation >= 5;
    TBitmap upright(swapped ? h : w, swapped ? w : h, stored.PixelFormat());
    if (stored.PixelFormat() == pf8bit) upright.SetPalette(stored.Palette());
    const std::ptrdiff_t bytes = BitsPerPixel(stored.PixelFormat()) / 8;
    // Each row of the upright picture is a straight line through the stored one:
    // walk it with a fixed step in bytes.
    const std::ptrdiff_t stride = h > 1 ? stored.Row(1) - stored.Row(0) : 0;
    for (int y = 0; y < upright.Height(); ++y) {
        int sx0, sy0, sx1, sy1;
        StoredPosition(orientation, w, h, 0, y, sx0, sy0);
        StoredPosition(orientation, w, h, 1, y, sx1, sy1);
        const std::ptrdiff_t step = (sx1 - sx0) * bytes + (sy1 - sy0) * stride;
        const std::uint8_t* in = stored.Row(sy0) + sx0 * bytes;
        std::uint8_t* out = upright.Row(y);
        std::ptrdiff_t offset = 0;
        for (int x = 0; x < upright.Width(); ++x, offset += step, out += bytes)
            std::memcpy(out, in + offset, std::size_t(bytes));
    }
    return upright;
}

} // namespace tavrix
