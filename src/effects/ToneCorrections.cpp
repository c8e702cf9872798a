/*
 * Turns tone and colour settings into 256-entry byte tables, one per channel, and maps a bitmap's
 * bytes through them. Statistics or a picked colour first become TLevels or TChannelGains;
 * LevelsTable, CurveTable and GainTables make the bytes, and ApplyChannelTables writes the pixels.
 * The public corrections finish their tables before that last step, so a rejected setting throws
 * while the bitmap is still untouched. Tables run blue, green, red, whereas TChannelGains has
 * named members, so code that crosses between the two must keep the order straight. Nothing is
 * remembered between calls.
 */
#include "ToneCorrections.h"

#include "PixelMath.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrix {

namespace {

void Require(bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument(what);
}

// At most 0.5 % of the pixels: count / pixels <= 1 / 200, in integers.
bool WithinClipShare(std::uint64_t count, std::uint64_t pixels) {
    // Multiplying instead of dividing keeps the limit exact: of 1000 pixels, 5 pass (1000 <= 1000)
    // and 6 do not (1200).
    return count * 200 <= pixels;
}

// The ends of a stretch of counts: the highest value at or below which at most 0.5 %
// of the pixels lie, and the lowest at or above which at most 0.5 % lie, but never
// beyond the darkest and brightest values present, so a value that alone holds more
// than the share is moved to the end, not past it.
int LowEnd(const TValueCounts& counts, std::uint64_t pixels) {
    // The lowest value present is the floor of the result. If value 30 is the first present and
    // holds 50 of 1000 pixels, the loop below breaks at 30 with 29 as its last candidate, and this
    // floor returns 30.
    int darkest = 0;
    while (darkest < 255 && counts[std::size_t(darkest)] == 0)
        ++darkest;
    int low = darkest;
    std::uint64_t below = 0;
    for (int v = 0; v < 256; ++v) {
        below += counts[std::size_t(v)];
        if (!WithinClipShare(below, pixels)) break;
        // Reached only while the share still holds, so the result may be a value with no pixels of
        // its own. With 5 of 1000 pixels at 10 and the next ones at 20, low climbs to 19.
        low = std::max(low, v);
    }
    return low;
}

// The mirror of LowEnd: it counts down from 255, and the brightest value present is the ceiling of
// the result.
int HighEnd(const TValueCounts& counts, std::uint64_t pixels) {
    int brightest = 255;
    while (brightest > 0 && counts[std::size_t(brightest)] == 0)
        --brightest;
    int high = brightest;
    std::uint64_t above = 0;
    for (int v = 255; v >= 0; --v) {
        above += counts[std::size_t(v)];
        if (!WithinClipShare(above, pixels)) break;
        high = std::min(high, v);
    }
    return high;
}

// The levels that stretch low..high over the whole range; where there is nothing to
// stretch, the identity.
TLevels Stretch(int low, int high) {
    TLevels levels;
    // A picture of one value gives low equal to high and keeps the defaults. Otherwise low is at
    // most 254 and high at least 1, which is what LevelsTable demands.
    if (high > low) {
        levels.InBlack = low;
        levels.InWhite = high;
    }
    return levels;
}

// The mean of the values with the lowest and highest hundredth of the pixels left
// out; ties at the cut are split by count, so exactly that many go.
long double TrimmedMean(const TValueCounts& counts, std::uint64_t pixels) {
    // Integer division: 250 pixels lose 2 at each end and keep 246, and fewer than 100 pixels lose
    // none.
    const std::uint64_t drop = pixels / 100;
    const std::uint64_t kept = pixels - 2 * drop;
    if (kept == 0) return 0;
    std::uint64_t skipLow = drop, skipHigh = drop, sum = 0;
    // A copy, because the trimming takes counts away. With 1 pixel at value 0 and 10 at value 5,
    // dropping 2 empties value 0 and leaves 9 at value 5.
    std::array<std::uint64_t, 256> left = counts;
    for (std::size_t v = 0; v < 256 && skipLow > 0; ++v) {
        const std::uint64_t n = std::min(skipLow, left[v]);
        left[v] -= n;
        skipLow -= n;
    }
    // The test comes before the decrement, so the body sees 255 down to 0 and the unsigned index
    // is never used after wrapping.
    for (std::size_t v = 256; v-- > 0 && skipHigh > 0;) {
        const std::uint64_t n = std::min(skipHigh, left[v]);
        left[v] -= n;
        skipHigh -= n;
    }
    for (std::size_t v = 0; v < 256; ++v)
        sum += left[v] * v;
    return static_cast<long double>(sum) / kept;
}

// Gains that turn the colour (r, g, b) into the grey of its luminance.
TChannelGains GainsToGrey(long double r, long double g, long double b) {
    // A floor of 1 keeps the divisions below finite for a channel that is 0. The luminance is
    // taken from the raised values: (200, 100, 100) has y = 129.9 and gains 0.6495, 1.299 and
    // 1.299, which bring each channel to 129.9.
    r = std::max(r, 1.0L);
    g = std::max(g, 1.0L);
    b = std::max(b, 1.0L);
    const long double y = (299 * r + 587 * g + 114 * b) / 1000;
    return {y / r, y / g, y / b};
}

bool IsIdentity(const TByteTable& table) {
    for (int v = 0; v < 256; ++v)
        if (table[std::size_t(v)] != v) return false;
    return true;
}

} // namespace

TByteTable IdentityTable() {
    TByteTable table;
    for (int v = 0; v < 256; ++v)
        table[std::size_t(v)] = std::uint8_t(v);
    return table;
}

TByteTable LevelsTable(const TLevels& l) {
    Require(l.InBlack >= 0 && l.InBlack <= 254, "input black is outside 0..254");
    Require(l.InWhite >= 1 && l.InWhite <= 255, "input white is outside 1..255");
    // Makes span at least 1, so the divisions below cannot be by zero.
    Require(l.InWhite > l.InBlack, "input white is not above input black");
    Require(l.Gamma >= 0.1 && l.Gamma <= 9.99, "gamma is outside 0.10..9.99");
    Require(l.OutBlack >= 0 && l.OutBlack <= 255 && l.OutWhite >= 0 && l.OutWhite <= 255,
            "output black or white is outside 0..255");
    // out is negative when output white lies below output black; the same formulas then run
    // downwards and invert the tones.
    const int span = l.InWhite - l.InBlack, out = l.OutWhite - l.OutBlack;
    const long double exponent = 1.0L / l.Gamma;
    TByteTable table;
    for (int v = 0; v < 256; ++v) {
        long double value;
        // The ends are settled first, so pow sees only ratios strictly between 0 and 1. For input
        // 50..150, gamma 2 and output 0..255, v = 75 gives the ratio 0.25, its root 0.5 and the
        // value 127.5.
        if (v <= l.InBlack)
            value = l.OutBlack;
        else if (v >= l.InWhite)
            value = l.OutWhite;
        else if (l.Gamma == 1.0)
            // One division of exact integers: a value exactly halfway between two
            // bytes is seen as halfway and goes to the even one.
            value = l.OutBlack + static_cast<long double>(out * (v - l.InBlack)) / span;
        else
            value = l.OutBlack +
                    out * std::pow(static_cast<long double>(v - l.InBlack) / span, exponent);
        table[std::size_t(v)] = ClampRound(value);
    }
    return table;
}

TByteTable CurveTable(std::span<const TCurvePoint> given) {
    Require(given.size() <= std::size_t(MaxCurvePoints),
            "a curve has at most " + std::to_string(MaxCurvePoints) + " points");
    for (std::size_t i = 0; i < given.size(); ++i) {
        Require(given[i].X >= 0 && given[i].X <= 255 && given[i].Y >= 0 && given[i].Y <= 255,
                "a curve point is outside 0..255");
        // Strictly rising X keeps every secant's divisor above zero. The test of i comes first, so
        // the first point never looks at one before it.
        Require(i == 0 || given[i].X > given[i - 1].X, "curve points are not in rising X");
    }
    std::vector<TCurvePoint> p;
    // After these additions p has at least two points and spans 0..255, even when none were given;
    // the secants and the piece search below rely on that.
    if (given.empty() || given.front().X > 0) p.push_back({0, 0});
    p.insert(p.end(), given.begin(), given.end());
    if (p.back().X < 255) p.push_back({255, 255});

    const std::size_t n = p.size();
    std::vector<long double> secant(n - 1), slope(n);
    for (std::size_t k = 0; k + 1 < n; ++k)
        secant[k] = static_cast<long double>(p[k + 1].Y - p[k].Y) / (p[k + 1].X - p[k].X);
    // The end tangents follow their only neighbouring secant. With just two points both slopes
    // equal it and the curve is a straight line.
    slope[0] = secant[0];
    slope[n - 1] = secant[n - 2];
    // A point between a rise and a fall, or next to a flat stretch, is an extreme of
    // the data and gets a flat tangent; elsewhere the mean of the two secants.
    for (std::size_t k = 1; k + 1 < n; ++k)
        slope[k] = secant[k - 1] * secant[k] > 0 ? (secant[k - 1] + secant[k]) / 2 : 0;
    // Fritsch and Carlson: tangents inside the circle of radius 3 (in units of the
    // secant) keep each piece monotone.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // A flat piece needs flat tangents at both ends, or it would bulge. It also has no secant
        // to divide by.
        if (secant[k] == 0) {
            slope[k] = slope[k + 1] = 0;
            continue;
        }
        const long double a = slope[k] / secant[k], b = slope[k + 1] / secant[k];
        const long double r = a * a + b * b;
        if (r > 9) {
            const long double t = 3 / std::sqrt(r);
            // Pieces are limited in order, and the next one starts from the slope[k + 1] lowered
            // here. Shrinking a tangent again cannot push the previous piece back outside the
            // circle. For 0:0, 100:10, 110:110, the slope at 100 starts as (0.1 + 10) / 2 = 5.05
            // and is cut to about 0.30.
            slope[k] = t * a * secant[k];
            slope[k + 1] = t * b * secant[k];
        }
    }

    TByteTable table;
    std::size_t k = 0;
    for (int x = 0; x < 256; ++x) {
        // x only rises, so k never has to go back. The bound on k keeps p[k + 1] valid and leaves
        // x = 255 to the last piece, at t = 1.
        while (k + 2 < n && x >= p[k + 1].X)
            ++k;
        const long double h = p[k + 1].X - p[k].X;
        const long double t = (x - p[k].X) / h, u = 1 - t;
        // The cubic Hermite form: t = 0 gives p[k].Y and t = 1 gives p[k + 1].Y, with the slopes
        // scaled by the piece's width h.
        const long double value = (1 + 2 * t) * u * u * p[k].Y + t * u * u * h * slope[k] +
                                  t * t * (3 - 2 * t) * p[k + 1].Y - t * t * u * h * slope[k + 1];
        table[std::size_t(x)] = ClampRound(value);
    }
    return table;
}

TChannelTables ForChannel(const TByteTable& table, TToneChannel channel) {
    switch (channel) {
    case TToneChannel::All:
        return {table, table, table};
    case TToneChannel::Blue:
        return {table, IdentityTable(), IdentityTable()};
    case TToneChannel::Green:
        return {IdentityTable(), table, IdentityTable()};
    case TToneChannel::Red:
        return {IdentityTable(), IdentityTable(), table};
    }
    // Reached only by a value that is none of the enumerators.
    throw std::invalid_argument("unknown channel");
}

void ApplyChannelTables(TBitmap& bitmap, const TChannelTables& tables, const TRect& area) {
    // Comes before the early returns, so the format changes even if no byte does. The offsets
    // below count three bytes per pixel and depend on it.
    bitmap.SetPixelFormat(pf24bit);
    const TRect r = IntersectRect(area, Rect(0, 0, bitmap.Width(), bitmap.Height()));
    if (r.IsEmpty()) return;
    if (IsIdentity(tables[0]) && IsIdentity(tables[1]) && IsIdentity(tables[2])) return;
    // With one table for the three channels, a byte's place in its pixel no longer matters and the
    // row can be mapped as a plain run of bytes.
    const bool same = tables[0] == tables[1] && tables[1] == tables[2];
    const std::size_t first = 3 * std::size_t(r.Left), count = 3 * std::size_t(r.Width());
    // Bands count rows from the top of the clipped area, hence r.Top + y. Each row belongs to one
    // band, so bands never write the same bytes.
    ForEachBand(r.Height(), DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = bitmap.Row(r.Top + y) + first;
            if (same)
                MapBytes(row, count, tables[0]);
            else
                MapPixelBytes(row, count, tables);
        }
    });
}

void ApplyChannelTables(TBitmap& bitmap, const TChannelTables& tables) {
    ApplyChannelTables(bitmap, tables, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

std::array<TLevels, 3> AutoLevelsSettings(const THistogram& h) {
    std::array<TLevels, 3> settings;
    if (h.Pixels == 0) return settings;
    for (std::size_t k = 0; k < 3; ++k)
        settings[k] = Stretch(LowEnd(h.Counts[k], h.Pixels), HighEnd(h.Counts[k], h.Pixels));
    return settings;
}

TLevels AutoContrastSettings(const TExtremesHistogram& e) {
    if (e.Pixels == 0) return {};
    // Black comes from each pixel's darkest channel and white from its brightest, so the clip
    // share counts pixels that reach an end in at least one channel.
    return Stretch(LowEnd(e.Darkest, e.Pixels), HighEnd(e.Brightest, e.Pixels));
}

std::array<TLevels, 3> PickBlackPoint(std::array<TLevels, 3> levels, TColor picked) {
    const std::array<int, 3> c = {GetBValue(picked), GetGValue(picked), GetRValue(picked)};
    for (std::size_t k = 0; k < 3; ++k)
        levels[k].InBlack = std::min({c[k], levels[k].InWhite - 1, 254});
    return levels;
}

std::array<TLevels, 3> PickWhitePoint(std::array<TLevels, 3> levels, TColor picked) {
    const std::array<int, 3> c = {GetBValue(picked), GetGValue(picked), GetRValue(picked)};
    for (std::size_t k = 0; k < 3; ++k)
        levels[k].InWhite = std::max({c[k], levels[k].InBlack + 1, 1});
    return levels;
}

std::array<TLevels, 3> PickGreyPoint(std::array<TLevels, 3> levels, TColor picked) {
    const std::array<int, 3> c = {GetBValue(picked), GetGValue(picked), GetRValue(picked)};
    const long double grey =
        (299.0L * GetRValue(picked) + 587.0L * GetGValue(picked) + 114.0L * GetBValue(picked)) /
        1000;
    for (std::size_t k = 0; k < 3; ++k) {
        TLevels& l = levels[k];
        const long double in = static_cast<long double>(c[k] - l.InBlack) / (l.InWhite - l.InBlack);
        // Equal output ends make this an infinity or a NaN. The test below is written as a
        // negation so that a NaN, which fails every comparison, also skips the channel.
        const long double out = (grey - l.OutBlack) / (l.OutWhite - l.OutBlack);
        // out = in^(1 / gamma), both strictly between 0 and 1.
        if (!(in > 0 && in < 1 && out > 0 && out < 1)) continue;
        // Solves out = in^(1 / gamma) by logarithms: in = 0.25 and out = 0.5 give gamma 2.
        const long double gamma = std::log(in) / std::log(out);
        // Rounds to hundredths and stays within LevelsTable's gamma range: 2.346 becomes 2.35.
        l.Gamma = std::clamp(std::nearbyint(gamma * 100), 10.0L, 999.0L) / 100.0;
    }
    return levels;
}

TChannelGains GreyWorldGains(const THistogram& h) {
    if (h.Pixels == 0) return {};
    return GainsToGrey(TrimmedMean(h[THistogramChannel::Red], h.Pixels),
                       TrimmedMean(h[THistogramChannel::Green], h.Pixels),
                       TrimmedMean(h[THistogramChannel::Blue], h.Pixels));
}

TChannelGains GreyPickGains(TColor grey) {
    // Picking pure black changes nothing: each channel counts as 1, the luminance is 1 and so is
    // every gain.
    return GainsToGrey(GetRValue(grey), GetGValue(grey), GetBValue(grey));
}

TChannelGains TemperatureTintGains(int temperature, int tint) {
    Require(temperature >= -100 && temperature <= 100, "temperature is outside -100..100");
    Require(tint >= -100 && tint <= 100, "tint is outside -100..100");
    const long double r = 1 + temperature / 200.0L, b = 1 - temperature / 200.0L,
                      g = 1 - tint / 200.0L;
    // The factors lie in 0.5..1.5, so y is positive. Dividing by it makes the weighted sum of the
    // gains 1. Temperature 100 with tint 0 has y = 1.0925 and gains of about 1.373, 0.915 and
    // 0.458.
    const long double y = (299 * r + 587 * g + 114 * b) / 1000;
    return {r / y, g / y, b / y};
}

TChannelTables GainTables(const TChannelGains& gains) {
    // Reorders the named gains into the byte order of a row; a swap here would exchange red and
    // blue in every white balance.
    const long double byRow[3] = {gains.Blue, gains.Green, gains.Red};
    TChannelTables tables;
    for (std::size_t k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v)
            tables[k][std::size_t(v)] = ClampRound(v * byRow[k]);
    return tables;
}

void Levels(TBitmap& bitmap, const TLevels& levels, TToneChannel channel, const TRect& area) {
    ApplyChannelTables(bitmap, ForChannel(LevelsTable(levels), channel), area);
}

void Curves(TBitmap& bitmap, std::span<const TCurvePoint> points, TToneChannel channel,
            const TRect& area) {
    ApplyChannelTables(bitmap, ForChannel(CurveTable(points), channel), area);
}

void AutoLevels(TBitmap& bitmap, const TRect& area) {
    // The histogram is complete before the first write, so the mapping cannot disturb its own
    // statistics.
    const std::array<TLevels, 3> settings = AutoLevelsSettings(ComputeChannelHistogram(bitmap));
    ApplyChannelTables(
        bitmap, {LevelsTable(settings[0]), LevelsTable(settings[1]), LevelsTable(settings[2])},
        area);
}

void AutoContrast(TBitmap& bitmap, const TRect& area) {
    const TLevels settings = AutoContrastSettings(ComputeExtremesHistogram(bitmap));
    ApplyChannelTables(bitmap, ForChannel(LevelsTable(settings), TToneChannel::All), area);
}

void AutoWhiteBalance(TBitmap& bitmap, const TRect& area) {
    ApplyChannelTables(bitmap, GainTables(GreyWorldGains(ComputeChannelHistogram(bitmap))), area);
}

void WhiteBalanceFromGrey(TBitmap& bitmap, TColor grey, const TRect& area) {
    ApplyChannelTables(bitmap, GainTables(GreyPickGains(grey)), area);
}

void WhiteBalanceTemperature(TBitmap& bitmap, int temperature, int tint, const TRect& area) {
    ApplyChannelTables(bitmap, GainTables(TemperatureTintGains(temperature, tint)), area);
}

} // namespace tavrix
