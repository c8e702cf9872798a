/*
 * Converts corrections between their batch text and typed values, and applies those values to a
 * bitmap. ParseCorrection splits the text at the first equals sign and passes the value to the
 * reader for that name. The readers share a TReader that holds the whole text, so a malformed or
 * out-of-range field ends in std::invalid_argument quoting it. CorrectionText goes the other way,
 * writing forms that ParseCorrection reads back as long as the values lie within the readers'
 * ranges. ApplyCorrection picks the tone routine by the alternative the variant holds.
 */
#include "CorrectionArgs.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace tavrix {

namespace {

// These forms appear only in error messages; the readers below do not parse by them, so a change
// of syntax has to be made in both places.
constexpr std::string_view LevelsForm = "levels=B,G,W[,OB,OW][:r|g|b]";
constexpr std::string_view CurvesForm = "curves=X:Y,X:Y,...[:r|g|b]";
constexpr std::string_view HueForm = "hue-saturation=H,S,L";
constexpr std::string_view BalanceForm = "white-balance=auto or white-balance=R,G,B";

// Reports the faults of one text, which every message starts with.
class TReader {
public:
    // Keeps a view, not a copy, so the text must outlive the reader.
    explicit TReader(std::string_view text) : text(text) {}

    // Being noreturn lets callers go on without a return of their own, as Channel does after its
    // last test.
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::invalid_argument(std::string(text) + ": " + why);
    }
    [[noreturn]] void Expected(std::string_view form) const {
        Fail("expected " + std::string(form));
    }

    // The end check refuses trailing characters such as "12a", and from_chars itself takes no
    // leading space or plus sign. A number too large for int also sets the error, so it is
    // reported as not a whole number rather than as out of range.
    int Int(std::string_view field, std::string_view what, int low, int high) const {
        int v = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), v);
        if (field.empty() || error != std::errc() || end != field.data() + field.size())
            Fail(std::string(what) + " '" + std::string(field) + "' is not a whole number");
        InRange(v, what, low, high);
        return v;
    }

    void InRange(int v, std::string_view what, int low, int high) const {
        if (v < low || v > high)
            Fail(std::string(what) + " " + std::to_string(v) + " is outside " +
                 std::to_string(low) + ".." + std::to_string(high));
    }

    // A gamma written with at most two decimals, in hundredths.
    int Hundredths(std::string_view field) const {
        const std::size_t dot = field.find('.');
        const std::string_view whole = field.substr(0, dot);
        const std::string_view part =
            dot == std::string_view::npos ? std::string_view() : field.substr(dot + 1);
        const auto digits = [](std::string_view s) {
            return s.find_first_not_of("0123456789") == std::string_view::npos;
        };
        // Digits are needed on both sides of a dot, so ".5" and "1." are refused. At most three
        // whole digits keep the sum below at 99999 or less, well inside int.
        if (whole.empty() || whole.size() > 3 || !digits(whole) || !digits(part) ||
            (dot != std::string_view::npos && part.empty()))
            Fail("gamma '" + std::string(field) + "' is not a number such as 1.25");
        if (part.size() > 2) Fail("gamma '" + std::string(field) + "' has more than two decimals");
        int n = 0;
        for (char c : whole)
            n = 10 * n + (c - '0');
        // Always appends two digits, with zero for a missing one: "1.2" goes 1, 12, 120, and "2"
        // becomes 200. The range check can then work on exact integers.
        for (std::size_t i = 0; i < 2; ++i)
            n = 10 * n + (i < part.size() ? part[i] - '0' : 0);
        if (n < 10 || n > 999) Fail("gamma " + std::string(field) + " is outside 0.10..9.99");
        return n;
    }

    TToneChannel Channel(std::string_view letter) const {
        if (letter == "r") return TToneChannel::Red;
        if (letter == "g") return TToneChannel::Green;
        if (letter == "b") return TToneChannel::Blue;
        Fail("channel '" + std::string(letter) + "' is none of r, g, b");
    }

private:
    std::string_view text;
};

// Returns one part more than there are separators, so the result is never empty and element 0
// always exists. Empty parts are kept: "1,,2" gives three, and the readers refuse the blank one.
// The parts are views into the caller's text.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s = s.substr(at + 1);
    }
}

// The channel suffix is cut off first, then the numbers are counted: three, or five with the
// output pair. One output value alone is refused.
TLevelsArgs ReadLevels(const TReader& r, std::string_view value) {
    TLevelsArgs args;
    const std::vector<std::string_view> halves = Split(value, ':');
    if (halves.size() > 2) r.Expected(LevelsForm);
    if (halves.size() == 2) args.Channel = r.Channel(halves[1]);
    const std::vector<std::string_view> f = Split(halves[0], ',');
    if (f.size() != 3 && f.size() != 5) r.Expected(LevelsForm);
    TLevels& l = args.Levels;
    l.InBlack = r.Int(f[0], "input black", 0, 254);
    l.Gamma = r.Hundredths(f[1]) / 100.0;
    l.InWhite = r.Int(f[2], "input white", 1, 255);
    // The separate ranges, 0..254 and 1..255, still allow pairs such as 100 and 100, hence this
    // strict comparison. The output pair is not compared, so 255,0 is accepted.
    if (l.InWhite <= l.InBlack)
        r.Fail("input white " + std::to_string(l.InWhite) + " is not above input black " +
               std::to_string(l.InBlack));
    if (f.size() == 5) {
        l.OutBlack = r.Int(f[3], "output black", 0, 255);
        l.OutWhite = r.Int(f[4], "output white", 0, 255);
    }
    return args;
}

TCurvesArgs ReadCurves(const TReader& r, std::string_view value) {
    TCurvesArgs args;
    const std::vector<std::string_view> items = Split(value, ',');
    if (items.size() > std::size_t(MaxCurvePoints))
        r.Fail(std::to_string(items.size()) + " points, at most " + std::to_string(MaxCurvePoints));
    // The channel may follow only the last point, as in "0:0,128:140,255:255:g"; a third part on
    // an earlier point is an error.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::vector<std::string_view> parts = Split(items[i], ':');
        const bool last = i + 1 == items.size();
        if (parts.size() != 2 && !(last && parts.size() == 3)) r.Expected(CurvesForm);
        if (parts.size() == 3) args.Channel = r.Channel(parts[2]);
        const TCurvePoint p{r.Int(parts[0], "X", 0, 255), r.Int(parts[1], "Y", 0, 255)};
        // X must rise strictly, so a repeated X is refused as well as a step back.
        if (!args.Points.empty() && p.X <= args.Points.back().X)
            r.Fail("X " + std::to_string(p.X) + " does not come after X " +
                   std::to_string(args.Points.back().X) + "; the points go left to right");
        args.Points.push_back(p);
    }
    return args;
}

THueSaturation ReadHueSaturation(const TReader& r, std::string_view value) {
    const std::vector<std::string_view> f = Split(value, ',');
    if (f.size() != 3) r.Expected(HueForm);
    // Braced initialisers are evaluated left to right, so with several bad fields the first one is
    // reported.
    return {r.Int(f[0], "hue", -180, 180), r.Int(f[1], "saturation", -100, 100),
            r.Int(f[2], "lightness", -100, 100)};
}

TWhiteBalanceArgs ReadWhiteBalance(const TReader& r, std::string_view value) {
    // A result without a Grey stands for the automatic balance; CorrectionText and ApplyCorrection
    // both test for that.
    if (value == "auto") return {};
    const std::vector<std::string_view> f = Split(value, ',');
    if (f.size() != 3) r.Expected(BalanceForm);
    // A channel at 0 tells nothing about how much of it the grey lacks.
    const int red = r.Int(f[0], "red", 1, 255), green = r.Int(f[1], "green", 1, 255),
              blue = r.Int(f[2], "blue", 1, 255);
    return {RGBColor(red, green, blue)};
}

std::string ChannelSuffix(TToneChannel channel) {
    switch (channel) {
    case TToneChannel::All:
        return "";
    case TToneChannel::Red:
        return ":r";
    case TToneChannel::Green:
        return ":g";
    case TToneChannel::Blue:
        return ":b";
    }
    return "";
}

// Rounds to hundredths first because 1.15 * 100 falls just below 115 in binary and truncation
// would give 1.14. Trailing zeros are dropped: 1.0 gives "1", 1.2 gives "1.2", while 1.05 keeps
// its inner zero.
std::string GammaText(double gamma) {
    const long n = std::lround(gamma * 100);
    std::string text = std::to_string(n / 100);
    if (n % 100 != 0) {
        text += '.';
        text += char('0' + n % 100 / 10);
        if (n % 10 != 0) text += char('0' + n % 10);
    }
    return text;
}

std::string Numbers(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) {
        if (!text.empty()) text += ',';
        text += std::to_string(v);
    }
    return text;
}

} // namespace

// The same names that ParseCorrection compares against; a new correction has to be added in both.
// The list is built on the first call, and the reference stays valid afterwards.
const std::vector<std::string_view>& CorrectionNames() {
    static const std::vector<std::string_view> names = {
        "auto-levels", "auto-contrast", "levels", "curves", "hue-saturation", "white-balance"};
    return names;
}

// An unknown name gives nullopt, while a known name with a missing, unwanted or bad value throws.
std::optional<TCorrectionArgs> ParseCorrection(std::string_view text) {
    const std::size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    // Kept apart from the value being empty, so that "auto-levels=" is still refused as having a
    // value.
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? text.substr(eq + 1) : std::string_view();
    const TReader r(text);
    if (name == "auto-levels" || name == "auto-contrast") {
        if (hasValue) r.Fail(std::string(name) + " takes no value");
        if (name == "auto-levels") return TAutoLevelsArgs{};
        return TAutoContrastArgs{};
    }
    if (name == "levels") {
        if (!hasValue) r.Expected(LevelsForm);
        return ReadLevels(r, value);
    }
    if (name == "curves") {
        if (!hasValue) r.Expected(CurvesForm);
        return ReadCurves(r, value);
    }
    if (name == "hue-saturation") {
        if (!hasValue) r.Expected(HueForm);
        return ReadHueSaturation(r, value);
    }
    if (name == "white-balance") {
        if (!hasValue) r.Expected(BalanceForm);
        return ReadWhiteBalance(r, value);
    }
    return std::nullopt;
}

std::string CorrectionText(const TCorrectionArgs& args) {
    return std::visit(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, TAutoLevelsArgs>) {
                return "auto-levels";
            } else if constexpr (std::is_same_v<T, TAutoContrastArgs>) {
                return "auto-contrast";
            } else if constexpr (std::is_same_v<T, TLevelsArgs>) {
                const TLevels& l = a.Levels;
                std::string text = "levels=";
                text += std::to_string(l.InBlack);
                text += ',';
                text += GammaText(l.Gamma);
                text += ',';
                text += std::to_string(l.InWhite);
                // The pair is left out only when it is 0 and 255; otherwise both are written,
                // since ReadLevels takes three or five numbers, never four.
                if (l.OutBlack != 0 || l.OutWhite != 255) {
                    text += ',';
                    text += Numbers({l.OutBlack, l.OutWhite});
                }
                return text + ChannelSuffix(a.Channel);
            } else if constexpr (std::is_same_v<T, TCurvesArgs>) {
                // The ends alone stand for an unchanged curve, which has no points.
                const std::vector<TCurvePoint> points =
                    a.Points.empty() ? std::vector<TCurvePoint>{{0, 0}, {255, 255}} : a.Points;
                std::string text = "curves=";
                for (const TCurvePoint& p : points) {
                    // Compares addresses to find the first point, which works only while the loop
                    // variable is a reference.
                    if (&p != &points.front()) text += ',';
                    text += std::to_string(p.X);
                    text += ':';
                    text += std::to_string(p.Y);
                }
                return text + ChannelSuffix(a.Channel);
            } else if constexpr (std::is_same_v<T, THueSaturation>) {
                return "hue-saturation=" + Numbers({a.Hue, a.Saturation, a.Lightness});
            } else {
                // This last branch takes whatever alternative the tests above did not name, so a
                // new type in the variant needs its own branch before it.
                if (!a.Grey) return "white-balance=auto";
                return "white-balance=" +
                       Numbers({GetRValue(*a.Grey), GetGValue(*a.Grey), GetBValue(*a.Grey)});
            }
        },
        args);
}

// Does not set the pixel format itself; Correct in the command table makes the picture 24-bit
// before calling it.
void ApplyCorrection(TBitmap& bitmap, const TCorrectionArgs& args, const TRect& area) {
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, TAutoLevelsArgs>)
                AutoLevels(bitmap, area);
            else if constexpr (std::is_same_v<T, TAutoContrastArgs>)
                AutoContrast(bitmap, area);
            else if constexpr (std::is_same_v<T, TLevelsArgs>)
                Levels(bitmap, a.Levels, a.Channel, area);
            else if constexpr (std::is_same_v<T, TCurvesArgs>)
                Curves(bitmap, a.Points, a.Channel, area);
            else if constexpr (std::is_same_v<T, THueSaturation>)
                HueSaturation(bitmap, a, area);
            else if (a.Grey)
                WhiteBalanceFromGrey(bitmap, *a.Grey, area);
            else
                AutoWhiteBalance(bitmap, area);
        },
        args);
}

} // namespace tavrix
