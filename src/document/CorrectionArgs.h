#pragma once
// The tone and colour corrections as the batch tool writes them, e.g.
// "levels=10,1.2,240:r" or "curves=64:80,192:200", read into typed values and
// written back in one canonical form: reading a canonical text and writing it gives
// the same text.
#include "effects/HueSaturation.h"
#include "effects/ToneCorrections.h"
#include "platform/Bitmap.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrix {

struct TAutoLevelsArgs {
    friend bool operator==(const TAutoLevelsArgs&, const TAutoLevelsArgs&) = default;
};
struct TAutoContrastArgs {
    friend bool operator==(const TAutoContrastArgs&, const TAutoContrastArgs&) = default;
};
struct TLevelsArgs {
    TLevels Levels;
    TToneChannel Channel = TToneChannel::All;
    friend bool operator==(const TLevelsArgs&, const TLevelsArgs&) = default;
};
struct TCurvesArgs {
    std::vector<TCurvePoint> Points;
    TToneChannel Channel = TToneChannel::All;
    friend bool operator==(const TCurvesArgs&, const TCurvesArgs&) = default;
};
// "auto" when Grey is empty, else the colour that should have been neutral.
struct TWhiteBalanceArgs {
    std::optional<TColor> Grey;
    friend bool operator==(const TWhiteBalanceArgs&, const TWhiteBalanceArgs&) = default;
};

using TCorrectionArgs = std::variant<TAutoLevelsArgs, TAutoContrastArgs, TLevelsArgs, TCurvesArgs,
                                     THueSaturation, TWhiteBalanceArgs>;

// The batch names, in menu order: auto-levels, auto-contrast, levels, curves,
// hue-saturation, white-balance.
const std::vector<std::string_view>& CorrectionNames();

// The correction text names, or nothing when its name (the part before '=') is none
// of CorrectionNames(). Throws std::invalid_argument, with the text and the reason in
// English, for a value that is missing, malformed, out of range, too many or out of
// order.
std::optional<TCorrectionArgs> ParseCorrection(std::string_view text);

// The canonical text: no output levels when they are 0 and 255, no channel for all,
// the gamma with as few decimals as it needs.
std::string CorrectionText(const TCorrectionArgs& args);

// Runs the correction, statistics included, on the part of area inside the picture
// (see Levels and the others in ToneCorrections.h).
void ApplyCorrection(TBitmap& bitmap, const TCorrectionArgs& args,
                     const TRect& area = WholePicture);

} // namespace tavrix
