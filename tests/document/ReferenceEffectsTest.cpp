// Every pixel effect of the working bitmap, the convolution filters, the tone
// effects and the blur against a slow reference written pixel by pixel from the
// formulas: plain loops, extended precision where the formula has it, the visiting
// order and the in-place reads of the effect. The fast routines (tables, integer
// shortcuts, vector loops) must give the very same bytes on pictures of awkward
// sizes, with the arguments of the menu rows and the dialog sliders.
#include "document/EffectCommand.h"
#include "document/PictureDocument.h"
#include "effects/Blur.h"
#include "effects/Convolution.h"
#include "effects/PixelMath.h"
#include "effects/ToneEffects.h"
#include "effects/TskBmp.h"
#include "platform/Random.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tavrix;

namespace {

// A picture as the references see it: B, G, R bytes, rows from the top, no padding.
struct Pic {
    // Size and bytes must agree: At does no range check, so bytes has to hold w * h * 3 values
    // before a pixel is touched.
    int w = 0, h = 0;
    std::vector<std::uint8_t> bytes;
    // y is widened before the multiplication, so the offset is computed in size_t. With w = 5,
    // pixel (2, 1) starts at (1 * 5 + 2) * 3 = 21.
    std::uint8_t* At(int x, int y) { return &bytes[(std::size_t(y) * w + x) * 3]; }
    const std::uint8_t* At(int x, int y) const { return &bytes[(std::size_t(y) * w + x) * 3]; }
};

// The same size and seed give the same picture, which lets a failure be repeated and lets two
// calls build equal masks.
Pic Noise(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    Pic p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    for (std::size_t i = 0; i < p.bytes.size(); i += 3) {
        // One draw makes one pixel: the low 24 bits become the channels and the top four bits
        // decide whether it turns white, so the two choices use separate bits.
        const std::uint32_t v = gen();
        // About one pixel in sixteen pure white, for the effects that spare white.
        const bool white = (v >> 28) == 0;
        for (int c = 0; c < 3; ++c)
            p.bytes[i + c] = white ? 255 : std::uint8_t(v >> (8 * c));
    }
    return p;
}

// Copies row by row, 3 * w bytes at a time, since a bitmap row may be longer than its pixels while
// rows of a Pic follow each other directly. This relies on the new bitmap having three bytes per
// pixel.
TBitmap ToBitmap(const Pic& p) {
    TBitmap b(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        std::copy_n(p.At(0, y), 3 * p.w, b.ScanLine(y));
    return b;
}

Pic FromBitmap(const TBitmap& b) {
    Pic p{b.Width(), b.Height(),
          std::vector<std::uint8_t>(std::size_t(b.Width()) * b.Height() * 3)};
    for (int y = 0; y < p.h; ++y)
        std::copy_n(b.ScanLine(y), 3 * p.w, p.At(0, y));
    return p;
}

// Runs an effect of the working bitmap. The result is read back with the size p had before, so the
// effect must leave the size alone.
void RunWorking(Pic& p, const std::function<void(TskBmp&)>& effect) {
    auto bmp = TskBmp::CreateFromBitmap(ToBitmap(p));
    effect(*bmp);
    for (int y = 0; y < p.h; ++y)
        std::copy_n(bmp->RowPointer(y), 3 * p.w, p.At(0, y));
}

// Runs an effect that takes a plain bitmap. Here the size is read back from the bitmap, so a
// changed size reaches FirstDifference and is reported there.
void RunBitmap(Pic& p, const std::function<void(TBitmap&)>& effect) {
    TBitmap b = ToBitmap(p);
    effect(b);
    p = FromBitmap(b);
}

// Runs the menu row through the document's route, as the menu and the dialogs do.
void RunCommand(Pic& p, const char* id, const TEffectArgs& args) {
    // A fatal assertion leaves only this helper: p stays as it was and the calling test goes on to
    // compare it.
    const TEffectCommand* c = FindCommandById(id);
    ASSERT_NE(c, nullptr) << id;
    TPictureDocument doc;
    doc.Picture() = ToBitmap(p);
    doc.RunRoutine(*c, args);
    p = FromBitmap(doc.Picture());
}

// Sliders that a dialog does not have stay at 0.
TEffectArgs Positions(int a, int b = 0, int c = 0) {
    TEffectArgs args;
    args.Positions = {a, b, c};
    return args;
}

int Clamp(int v) {
    return v > 255 ? 255 : (v < 0 ? 0 : v);
}
// Cuts toward zero, not downward: -0.9 becomes 0 and 101.9 becomes 101. Formulas that truncate
// differ from those that round by one on many pixels, so the two helpers must not be swapped.
int TruncL(long double v) {
    return int(std::trunc(v));
}
int RoundL(long double v) {
    return int(std::nearbyint(v));
}

// The R, G, B of a pixel as ints, and the store back.
struct Rgb {
    // Ints rather than bytes, so that sums and offsets can leave 0..255 before they are clamped.
    int r, g, b;
};
// Bytes lie as B, G, R while the struct is r, g, b, hence the reversed indices here and in Set.
Rgb Get(const Pic& p, int x, int y) {
    const std::uint8_t* q = p.At(x, y);
    return {q[2], q[1], q[0]};
}
// The casts keep the low eight bits only, so a caller must bring its values into 0..255 first: 256
// would be stored as 0.
void Set(Pic& p, int x, int y, Rgb c) {
    std::uint8_t* q = p.At(x, y);
    q[0] = std::uint8_t(c.b);
    q[1] = std::uint8_t(c.g);
    q[2] = std::uint8_t(c.r);
}

// Each channel from its own old value; channel 0 is blue, 1 green, 2 red.
void PerChannel(Pic& p, const std::function<int(int channel, int v)>& f) {
    // Working in place is harmless here because f sees nothing but the byte about to be replaced.
    // Its result is cut to a byte, so f has to clamp.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 3; ++c)
                p.At(x, y)[c] = std::uint8_t(f(c, p.At(x, y)[c]));
}

bool IsWhite(Rgb c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// ---- references, straight from the formulas ----

void RefSepia(Pic& p) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const Rgb c = Get(p, x, y);
            // Integer mean, rounded down. A grey of 240 gives red 264, held at 255, green 252 and
            // blue 240; blue is the bare mean and needs no limit.
            const int m = (c.r + c.g + c.b) / 3;
            Set(p, x, y, {std::min(m + 24, 255), std::min(m + 12, 255), m});
        }
}

void RefGrayscale(Pic& p) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const Rgb c = Get(p, x, y);
            // The L suffixes matter: double weights carry other errors, and a sum that is a half
            // in decimals could then round the other way. No clamp is needed, as the weights add
            // up to 1.
            const long double sum = 0.3L * c.r + 0.59L * c.g + 0.11L * c.b;
            const int v = RoundL(sum);
            Set(p, x, y, {v, v, v});
        }
}

void RefAddNoise(Pic& p, int a) {
    // For an odd a the half is rounded down: 3 gives 1, and 1 gives 0.
    const int h = a / 2;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            Rgb c = Get(p, x, y);
            // Three draws per pixel, red, green, blue, row by row. The effect is compared after
            // the same seed, so another order or a skipped draw would shift every later value.
            c.r += Random(a) - h;
            c.g += Random(a) - h;
            c.b += Random(a) - h;
            Set(p, x, y, {Clamp(c.r), Clamp(c.g), Clamp(c.b)});
        }
}

// mask: null for the picture itself, the only mask the menu passes.
void RefMixWithColor(Pic& p, TColor colour, double w, const Pic* mask = nullptr) {
    // The weight is not confined to 0..1. With colour red 10 and weight 150, k is -149: an old red
    // of 10 stays 10, 9 becomes -1341 + 1500 = 159, and 11 becomes -139, clamped to 0.
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const Rgb c = Get(p, x, y);
            // Without a mask the picture is tested while it is being changed, but pixel (x, y) has
            // not been written yet, so its old colour decides.
            if (IsWhite(Get(mask ? *mask : p, x, y))) continue;
            // The subtraction is done in extended precision, though w itself still carries the
            // error of a double, as 0.3 does.
            const long double k = 1.0L - w;
            const int nr = RoundL(k * c.r + r * (long double)w);
            const int ng = RoundL(k * c.g + g * (long double)w);
            const int nb = RoundL(k * c.b + b * (long double)w);
            Set(p, x, y, {Clamp(nr), Clamp(ng), Clamp(nb)});
        }
}

void RefMosaic(Pic& p, int n) {
    // Sizes below 1 count as 1, which leaves the picture unchanged and keeps the divisions below
    // away from zero.
    if (n < 1) n = 1;
    const Pic old = p;
    // The top left pixel of a block fills the whole block: for n = 7, column 16 reads column 14.
    // An n larger than the picture spreads pixel (0, 0) over everything.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            Set(p, x, y, Get(old, x / n * n, y / n * n));
}

void RefMirror(Pic& p) {
    // The picture is read and written at once, so this is no plain flip. With four rows, row 0
    // goes to 3 and 1 to 2; then rows 2 and 3, already overwritten, go back to 1 and 0. The upper
    // half stays and the lower becomes its mirror image. Reading from a copy would change the
    // result.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            Set(p, x, p.h - 1 - y, Get(p, x, y));
}

void RefWave(Pic& p, int pp, int q, int a) {
    // Either period being zero would divide by zero, so the picture is left as it is.
    if (q == 0 || pp == 0) return;
    // Source pixels may lie on either side of the current one, so they are read from an untouched
    // copy.
    const Pic copy = p;
    for (int x = 0; x < p.w; ++x)
        for (int y = 0; y < p.h; ++y) {
            // The column shift depends on the row and the row shift on the column. The coordinate
            // is added before rounding, so for an exact half the parity of x or y decides the
            // direction.
            int sx = RoundL(std::sin((long double)y / q) * a + x);
            int sy = RoundL(std::sin((long double)x / pp) * a + y);
            sx = std::clamp(sx, 0, p.w - 1);
            sy = std::clamp(sy, 0, p.h - 1);
            Set(p, x, y, Get(copy, sx, sy));
        }
}

// Beyond the far edge the row (column) n - i stands in; for i = 0 that is n itself
// when d >= n, and then the pixel's own row (column) stands in, as at the near edge.
int BlendFar(int i, int d, int n) {
    // With n = 5 and d = 3, row 1 gives 4, row 2 gives 5 - 2 = 3 and row 4 gives 1. With d = 25,
    // row 0 would give 5, outside the picture, so it gives 0.
    if (i + d < n) return i + d;
    return n - i < n ? n - i : i;
}

void RefDiagonalBlend(Pic& p, int d, const Pic* mask = nullptr) {
    // A distance of zero or less changes nothing; without this return a negative one would send
    // the near side index forward, past the edge.
    if (d <= 0) return;
    for (int y = 0; y < p.h; ++y) {
        // Where d rows above do not exist, the pixel's own row stands in.
        const int u = y - d >= 0 ? y - d : y;
        const int l = BlendFar(y, d, p.h);
        for (int x = 0; x < p.w; ++x) {
            if (IsWhite(Get(mask ? *mask : p, x, y))) continue;
            const int a = x - d >= 0 ? x - d : x;
            const int b = BlendFar(x, d, p.w);
            // The four diagonal neighbours are read from the picture being changed: those above
            // are already blended, those below usually not yet. The row by row order is therefore
            // part of the result.
            const Rgb s[4] = {Get(p, a, u), Get(p, a, l), Get(p, b, u), Get(p, b, l)};
            Set(p, x, y,
                {(s[0].r + s[1].r + s[2].r + s[3].r) / 4, (s[0].g + s[1].g + s[2].g + s[3].g) / 4,
                 (s[0].b + s[1].b + s[2].b + s[3].b) / 4});
        }
    }
}

void RefConvolve(Pic& p, const TKernel3x3& k, int divisor) {
    const int w = p.w, h = p.h;
    // Padded pixel (i, j) stands for source (i - 1, j - 1): edges wrap, corners repeat.
    auto padded = [&](int i, int j, int c) {
        // For a picture 5 wide, padded column 0 is source column -1 and reads column 4 on the
        // other side. Padded corner (0, 0) lies outside both ways and reads source pixel (0, 0).
        int sx = i - 1, sy = j - 1;
        const bool outX = sx < 0 || sx >= w, outY = sy < 0 || sy >= h;
        if (outX && outY) {
            sx = sx < 0 ? 0 : w - 1;
            sy = sy < 0 ? 0 : h - 1;
        } else if (outY) {
            sy = sy < 0 ? h - 1 : 0;
        } else if (outX) {
            sx = sx < 0 ? w - 1 : 0;
        }
        return int(p.At(sx, sy)[c]);
    };
    // Results go to a second picture, so every sum is made from unchanged source pixels, unlike in
    // the blend and the blur.
    Pic out = p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                std::uint32_t s = 0; // 32-bit wrap-around, without signed overflow
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        s += std::uint32_t(k[3 * j + i]) * std::uint32_t(padded(x + i, y + j, c));
                // The sum gets its sign back before the division, which cuts toward zero; clamping
                // comes last. Dividing the unsigned sum would turn negative sums into large
                // positive ones.
                out.At(x, y)[c] = std::uint8_t(ClampByte(std::int32_t(s) / divisor));
            }
    p = out;
}

// Lets the per-channel formulas pick the matching part of a colour by byte position in the pixel.
int Chan(TColor colour, int channel) { // channel 0 blue, 1 green, 2 red
    return channel == 0 ? GetBValue(colour) : channel == 1 ? GetGValue(colour) : GetRValue(colour);
}

void RefTwoColorMap(Pic& p, TColor from, TColor to) {
    PerChannel(p, [&](int c, int v) {
        const int f = Chan(from, c), t = Chan(to, c);
        // Value 0 gives the first colour and 255 the second. From 200 to 3, a value of 128 gives
        // 128 / 255 * -197 + 200 = 101.1, cut to 101. The start is added before cutting; cutting
        // the product first would give 200 - 98 = 102.
        return Clamp(TruncL((long double)v / 255 * (t - f) + f));
    });
}

void RefBrightness(Pic& p, double percent) {
    // At -30 percent 200 becomes 140; at 169 percent it becomes 538, held at 255.
    PerChannel(p, [&](int, int v) { return Clamp(TruncL((long double)v / 100 * percent + v)); });
}

void RefTvLines(Pic& p, int bandHeight, int percent) {
    for (int y = 0; y < p.h; ++y) {
        const int b = y / bandHeight;
        // Half of an odd band number has a fraction, so odd bands are skipped and the even ones,
        // from band 0, are changed. With a height of 2, rows 0 and 1 change and rows 2 and 3 stay.
        if ((long double)b / 2 != std::trunc((long double)b / 2)) continue;
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = p.At(x, y)[c];
                // 100 percent gives black, and a negative percentage brightens: at -40, 100
                // becomes 140.
                p.At(x, y)[c] = std::uint8_t(Clamp(TruncL(v - (long double)v / 100 * percent)));
            }
    }
}

void RefAdjustRgb(Pic& p, int pr, int pg, int pb) {
    // Stored blue first to match the channel numbers PerChannel passes.
    const int percent[3] = {pb, pg, pr};
    PerChannel(p,
               [&](int c, int v) { return Clamp(TruncL(v - (long double)v / 100 * percent[c])); });
}

void RefLighten(Pic& p, int a) {
    // The integer division cuts before the sum: a = 30 and v = 100 give 4650 / 255 = 18, so 118.
    // Amounts outside 0..255 are accepted, hence the clamp.
    PerChannel(p, [&](int, int v) { return Clamp(v + (a * (255 - v)) / 255); });
}

void RefDarken(Pic& p, int a) {
    // With a = 70 and v = 100, 7000 / 255 is cut to 27, leaving 73. Subtracting after the cut
    // matters: cutting the exact 72.5 would give 72.
    PerChannel(p, [&](int, int v) { return Clamp(v - (a * v) / 255); });
}

void RefTint(Pic& p, int weight, TColor colour) {
    // Both s and t are narrowed to double on purpose of the formula, while the products and sums
    // run in extended precision. Keeping more digits could move a result across a half.
    const double s = (long double)weight / 200;
    double t[3];
    for (int c = 0; c < 3; ++c)
        t[c] = (1.275L - s) * Chan(colour, c);
    PerChannel(p, [&](int c, int v) { return Clamp(RoundL(v * (long double)s + t[c])); });
}

void RefDiagonalSharpen(Pic& p, int a) {
    // The weights add up to 128, the divisor below, so even areas keep their value for any a, and
    // a = 0 changes nothing.
    const int weight[3][3] = {{-a, 0, -a}, {0, 4 * a + 128, 0}, {-a, 0, -a}};
    Pic out = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Row 0 and column 0 count as outside although they exist. Pixel (1, 1)
                        // thus takes itself in place of (0, 0), (2, 0) and (0, 2), and of its
                        // diagonal neighbours really reads just (2, 2).
                        const bool inside = ny >= 1 && ny <= p.h - 1 && nx >= 1 && nx <= p.w - 1;
                        s += weight[dy + 1][dx + 1] * (inside ? p.At(nx, ny)[c] : p.At(x, y)[c]);
                    }
                out.At(x, y)[c] = std::uint8_t(Clamp(s / 128));
            }
    p = out;
}

// Near edge: the pixel's own row (column); far edge: n - i, and where that is n
// itself (n <= a) the last one.
int BlurIndex(int i, int a, int n, bool nearSide) {
    // With n = 5 and a = 9, index 0 gives itself on the near side and 5, clamped to 4, on the far
    // side; BlendFar would give 0 there. The clamp also holds negative distances, which step
    // outward the wrong way.
    int v = nearSide ? (i - a >= 0 ? i - a : i) : (i + a < n ? i + a : n - i);
    return std::clamp(v, 0, n - 1);
}

void RefBlurPass(Pic& p, int a) {
    // Zero alone is skipped; negative distances do run, and the test cases use one.
    if (a == 0) return;
    for (int y = 0; y < p.h; ++y) {
        const int u = BlurIndex(y, a, p.h, true), l = BlurIndex(y, a, p.h, false);
        for (int x = 0; x < p.w; ++x) {
            const int lc = BlurIndex(x, a, p.w, true), rc = BlurIndex(x, a, p.w, false);
            // Read in place like the blend, so earlier pixels of the same pass feed later ones.
            // White pixels are not spared here.
            const Rgb s[4] = {Get(p, lc, u), Get(p, lc, l), Get(p, rc, u), Get(p, rc, l)};
            Set(p, x, y,
                {(s[0].r + s[1].r + s[2].r + s[3].r) >> 2, (s[0].g + s[1].g + s[2].g + s[3].g) >> 2,
                 (s[0].b + s[1].b + s[2].b + s[3].b) >> 2});
        }
    }
}

// ---- the table ----

struct Case {
    // One comparison: real and ref each get their own copy of the same picture and must leave
    // equal bytes in it. The two strings serve only the failure message.
    std::string routine;
    std::string argument;
    std::function<void(Pic&)> real;
    std::function<void(Pic&)> ref;
    bool random = false; // both sides draw from the generator: seed it alike
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto add = [&](std::string routine, std::string argument, std::function<void(Pic&)> real,
                   std::function<void(Pic&)> ref, bool random = false) {
        cases.push_back(
            {std::move(routine), std::move(argument), std::move(real), std::move(ref), random});
    };
    // The arguments are captured by value because the case runs long after this call; the id is
    // kept as a pointer, so it has to be a literal or live as long.
    auto command = [](const char* id, TEffectArgs args) {
        return [id, args](Pic& p) { RunCommand(p, id, args); };
    };
    // Takes the range from the command row, so the row must exist and have a dialog.
    auto slider = [](const char* id) {
        const TEffectCommand* c = FindCommandById(id);
        return std::pair{c->Dialog->Range.Min, c->Dialog->Range.Max};
    };
    // About ten evenly spaced values, both ends included. For 100..200 the step is 11, giving 100,
    // 111 and so on to 199, and then 200 is appended.
    auto spread = [](int lo, int hi) {
        std::vector<int> v;
        for (int i = lo; i <= hi; i += std::max(1, (hi - lo) / 9))
            v.push_back(i);
        if (v.back() != hi) v.push_back(hi);
        return v;
    };

    add("Invert", "menu", command("invert", {}),
        [](Pic& p) { PerChannel(p, [](int, int v) { return 255 - v; }); });
    add("Sepia", "menu", command("sepia", {}), RefSepia);
    add("Grayscale", "menu", command("grayscale", {}), RefGrayscale);
    add("MixWithColor", "menu: colour 10, weight 150", command("red", {}),
        [](Pic& p) { RefMixWithColor(p, RGBColor(10, 0, 0), 150.0); });
    // The first three weights are true mixes; -2.5 and 7.25 overshoot on both sides and exercise
    // the clamp.
    for (double w : {0.5, 0.3, 0.11, -2.5, 7.25})
        add(
            "MixWithColor", "colour (200, 90, 31), weight " + std::to_string(w),
            [w](Pic& p) {
                RunWorking(p, [w](TskBmp& b) { b.MixWithColor(b, RGBColor(200, 90, 31), w); });
            },
            [w](Pic& p) { RefMixWithColor(p, RGBColor(200, 90, 31), w); });

    const auto [noiseMin, noiseMax] = slider("noise");
    // The limits are pinned here and for the other sliders, so a changed range fails visibly
    // instead of quietly moving the tested values.
    EXPECT_EQ(noiseMin, 100);
    EXPECT_EQ(noiseMax, 200);
    for (int a : spread(noiseMin, noiseMax))
        add(
            "AddNoise", "slider " + std::to_string(a), command("noise", Positions(a)),
            [a](Pic& p) { RefAddNoise(p, a); }, true);
    // Tiny amplitudes, where half of a is 0 or 1.
    for (int a : {0, 1, 2, 3})
        add(
            "AddNoise", std::to_string(a),
            [a](Pic& p) { RunWorking(p, [a](TskBmp& b) { b.AddNoise(a); }); },
            [a](Pic& p) { RefAddNoise(p, a); }, true);

    add("Mosaic", "menu: 7", command("mosaic", {}), [](Pic& p) { RefMosaic(p, 7); });
    // -3 and 0 fall back to 1, and 1000 is larger than any tested picture.
    for (int n : {-3, 0, 1, 2, 3, 16, 64, 1000})
        add(
            "Mosaic", std::to_string(n),
            [n](Pic& p) { RunWorking(p, [n](TskBmp& b) { b.Mosaic(n); }); },
            [n](Pic& p) { RefMosaic(p, n); });
    add("MirrorInto", "menu: itself", command("mirror", {}), RefMirror);
    add("Wave", "menu: 3, 3, 3", command("wave", {}), [](Pic& p) { RefWave(p, 3, 3, 3); });
    for (const std::array<int, 3>& wave :
         {std::array{0, 3, 3}, std::array{5, 2, 7}, std::array{1, 1, -4}, std::array{-7, 11, 40},
          // sin(7 / 10) * 735 lies within 2^-20 of a half: column and row 7
          std::array{10, 10, 735}}) {
        // Plain copies, since the stored functions outlive the loop and capture these by value.
        const int pp = wave[0], q = wave[1], a = wave[2];
        add(
            "Wave", std::to_string(pp) + ", " + std::to_string(q) + ", " + std::to_string(a),
            [=](Pic& p) { RunWorking(p, [=](TskBmp& b) { b.Wave(pp, q, a); }); },
            [=](Pic& p) { RefWave(p, pp, q, a); });
    }

    const auto [blendMin, blendMax] = slider("blend");
    EXPECT_EQ(blendMin, 0);
    EXPECT_EQ(blendMax, 25);
    for (int d = blendMin; d <= blendMax; ++d)
        add("DiagonalBlend", "slider " + std::to_string(d), command("blend", Positions(d)),
            [d](Pic& p) { RefDiagonalBlend(p, d); });
    // A mask of its own, a third of it white, with the white pixels of the picture
    // itself no longer spared.
    auto maskFor = [](const Pic& p) {
        // The fixed seed makes the mask depend on nothing but the size, so the real side and the
        // reference build the same one. The forced white pixels move over by one column per row.
        Pic m = Noise(p.w, p.h, 7);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if ((x + 2 * y) % 3 == 0) Set(m, x, y, {255, 255, 255});
        return m;
    };
    for (int d : {1, 3, 25})
        add(
            "DiagonalBlend", "own mask, " + std::to_string(d),
            [=](Pic& p) {
                // Built inside the case, as the size is known only when a picture arrives.
                const auto mask = TskBmp::CreateFromBitmap(ToBitmap(maskFor(p)));
                RunWorking(p, [&](TskBmp& b) { b.DiagonalBlend(*mask, d); });
            },
            [=](Pic& p) {
                const Pic mask = maskFor(p);
                RefDiagonalBlend(p, d, &mask);
            });
    for (double w : {150.0, 0.3})
        add(
            "MixWithColor", "own mask, colour (200, 90, 31), weight " + std::to_string(w),
            [=](Pic& p) {
                const auto mask = TskBmp::CreateFromBitmap(ToBitmap(maskFor(p)));
                RunWorking(p, [&](TskBmp& b) { b.MixWithColor(*mask, RGBColor(200, 90, 31), w); });
            },
            [=](Pic& p) {
                const Pic mask = maskFor(p);
                RefMixWithColor(p, RGBColor(200, 90, 31), w, &mask);
            });

    add("Convolve3x3", "menu: edges", command("edges", {}), [](Pic& p) {
        // The weights add up to 0, so evenly coloured areas turn black.
        RefConvolve(p, {1, 1, 1, 1, -2, 1, -1, -1, -1}, 1);
    });
    add("Convolve3x3", "menu: smooth", command("smooth", {}), [](Pic& p) {
        // Eight weights of 2 over 16 give the mean of the neighbours without the pixel itself.
        RefConvolve(p, {2, 2, 2, 2, 0, 2, 2, 2, 2}, 16);
    });
    // Chosen to strain the division and the clamp: mixed signs, sums far above 255 or below 0, a
    // sum always cut to 0 by 65535, the largest divisor that fits the 16-bit parameter, and
    // results that are never positive.
    const std::pair<TKernel3x3, int> kernels[] = {
        {{-7, 13, 40, 0, 100, -21, 5, -50, 9}, 100}, {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 3},
        {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},    {{300, -200, 0, 0, 700, 0, -900, 1, 2}, 7},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 65535},        {{-3, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
    };
    for (const auto& kernel : kernels) {
        const TKernel3x3 k = kernel.first;
        const int div = kernel.second;
        std::ostringstream name;
        for (int v : k)
            name << v << ' ';
        name << "/ " << div;
        add(
            "Convolve3x3", name.str(),
            [k, div](Pic& p) {
                RunBitmap(p, [&](TBitmap& b) { Convolve3x3(k, b, std::uint16_t(div)); });
            },
            [k, div](Pic& p) { RefConvolve(p, k, div); });
    }

    add("TwoColorMap", "menu: lime to black", command("night-vision", {}),
        [](Pic& p) { RefTwoColorMap(p, clLime, clBlack); });
    // Channels that fall, rise, stay equal or differ by one. From green 128 to 129 the cut result
    // stays 128 until the value reaches 255.
    for (const auto& colours : {std::pair{RGBColor(10, 200, 255), RGBColor(250, 3, 0)},
                                std::pair{RGBColor(0, 0, 0), RGBColor(255, 255, 255)},
                                std::pair{RGBColor(255, 128, 7), RGBColor(255, 129, 100)}}) {
        const TColor from = colours.first, to = colours.second;
        add(
            "TwoColorMap", std::to_string(from) + " to " + std::to_string(to),
            [=](Pic& p) { RunBitmap(p, [=](TBitmap& b) { TwoColorMap(b, from, to); }); },
            [=](Pic& p) { RefTwoColorMap(p, from, to); });
    }

    const auto [brightMin, brightMax] = slider("brightness");
    EXPECT_EQ(brightMin, 0);
    EXPECT_EQ(brightMax, 199);
    // Pairs of neighbouring positions, kept within the slider, show a step of one percent. The
    // reference subtracts 30, as position 30 stands for no change.
    for (int s : spread(brightMin, brightMax))
        for (int pos : {s, std::min(s + 1, brightMax)})
            add("AdjustBrightness", "slider " + std::to_string(pos),
                command("brightness", Positions(pos)),
                [pos](Pic& p) { RefBrightness(p, pos - 30); });

    add("TvLines", "menu: 1, 100", command("tv", {}), [](Pic& p) { RefTvLines(p, 1, 100); });
    for (const auto& lines :
         {std::pair{2, 50}, std::pair{3, 30}, std::pair{1, -40}, std::pair{5, 7}}) {
        const int h = lines.first, pc = lines.second;
        add(
            "TvLines", std::to_string(h) + ", " + std::to_string(pc),
            [=](Pic& p) { RunBitmap(p, [=](TBitmap& b) { TvLines(b, h, pc); }); },
            [=](Pic& p) { RefTvLines(p, h, pc); });
    }

    const auto [rgbMin, rgbMax] = slider("rgb");
    EXPECT_EQ(rgbMin, 0);
    EXPECT_EQ(rgbMax, 200);
    const std::vector<int> rgbPositions = spread(rgbMin, rgbMax);
    // Shifting the index gives each channel a different position, so mixed-up channels show: the
    // first case uses 0, 66 and 154.
    for (std::size_t i = 0; i < rgbPositions.size(); ++i) {
        const int r = rgbPositions[i], g = rgbPositions[(i + 3) % rgbPositions.size()],
                  b = rgbPositions[(i + 7) % rgbPositions.size()];
        add("AdjustRgb",
            "sliders " + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b),
            command("rgb", Positions(r, g, b)),
            [=](Pic& p) { RefAdjustRgb(p, r - 100, g - 100, b - 100); });
    }
    for (int pos : {49, 51, 99, 101, 150})
        add("AdjustRgb", "sliders " + std::to_string(pos) + " x3",
            command("rgb", Positions(pos, pos, pos)),
            [=](Pic& p) { RefAdjustRgb(p, pos - 100, pos - 100, pos - 100); });

    add("Darken", "menu: 70", command("darken", {}), [](Pic& p) { RefDarken(p, 70); });
    add("Lighten", "menu: 30", command("lighten", {}), [](Pic& p) { RefLighten(p, 30); });
    // 0 and 255 are the ends of the scale; -30 and 400 lie outside it and rely on the clamp.
    for (int a : {0, 1, 128, 255, -30, 400}) {
        add(
            "Darken", std::to_string(a),
            [a](Pic& p) { RunBitmap(p, [a](TBitmap& b) { Darken(b, a); }); },
            [a](Pic& p) { RefDarken(p, a); });
        add(
            "Lighten", std::to_string(a),
            [a](Pic& p) { RunBitmap(p, [a](TBitmap& b) { Lighten(b, a); }); },
            [a](Pic& p) { RefLighten(p, a); });
    }

    for (TColor colour :
         {clBlack, clWhite, RGBColor(255, 0, 0), RGBColor(17, 130, 201), RGBColor(3, 254, 99)}) {
        TEffectArgs args;
        args.Color = colour;
        add("TintOneColor", "menu: 190, colour " + std::to_string(colour), command("tint", args),
            [colour](Pic& p) { RefTint(p, 190, colour); });
    }
    // 0 drops the old value, 200 keeps it whole and adds some colour, and 255 leaves the colour
    // almost nothing.
    for (int w : {0, 1, 100, 199, 200, 255})
        add(
            "TintOneColor", std::to_string(w) + ", colour (17, 130, 201)",
            [w](Pic& p) {
                RunBitmap(p, [w](TBitmap& b) {
                    TintOneColor(b, std::uint8_t(w), RGBColor(17, 130, 201));
                });
            },
            [w](Pic& p) { RefTint(p, w, RGBColor(17, 130, 201)); });

    const auto [sharpMin, sharpMax] = slider("sharpness");
    EXPECT_EQ(sharpMin, 0);
    EXPECT_EQ(sharpMax, 100);
    for (int a : spread(sharpMin, sharpMax))
        add("DiagonalSharpen", "slider " + std::to_string(a), command("sharpness", Positions(a)),
            [a](Pic& p) { RefDiagonalSharpen(p, a); });
    // A negative amount gives the diagonals positive weights, so the pixel is mixed with them
    // instead of sharpened.
    for (int a : {-5, 1, 2, 3})
        add(
            "DiagonalSharpen", std::to_string(a),
            [a](Pic& p) { RunBitmap(p, [a](TBitmap& b) { DiagonalSharpen(b, a); }); },
            [a](Pic& p) { RefDiagonalSharpen(p, a); });

    const auto [blurMin, blurMax] = slider("blur");
    EXPECT_EQ(blurMin, 0);
    EXPECT_EQ(blurMax, 40);
    for (int n : {0, 1, 2, 7, 40})
        add("Blur", "slider " + std::to_string(n), command("blur", Positions(n)), [n](Pic& p) {
            // The loop includes n, so position 0 still makes one pass and position 40 makes 41,
            // each at distance 3 on the result of the one before.
            for (int i = 0; i <= n; ++i)
                RefBlurPass(p, 3);
        });
    // 1 to 9 lie on both sides of the smallest picture sizes, and -2 swaps the near and far
    // directions.
    for (int a : {0, 1, 2, 3, 4, 9, -2})
        add(
            "BlurPass", std::to_string(a),
            [a](Pic& p) { RunBitmap(p, [a](TBitmap& b) { BlurPass(b, a); }); },
            [a](Pic& p) { RefBlurPass(p, a); });
    return cases;
}

// Returns an empty string when the pictures are equal. Sizes are compared first, because the pixel
// loop uses the reference's size for both.
std::string FirstDifference(const Pic& real, const Pic& ref) {
    if (real.w != ref.w || real.h != ref.h)
        return "size " + std::to_string(real.w) + "x" + std::to_string(real.h) + ", reference " +
               std::to_string(ref.w) + "x" + std::to_string(ref.h);
    for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x) {
            const Rgb a = Get(real, x, y), b = Get(ref, x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b) {
                std::ostringstream s;
                s << "first difference at (" << x << ", " << y << "): RGB (" << a.r << ", " << a.g
                  << ", " << a.b << "), reference (" << b.r << ", " << b.g << ", " << b.b << ")";
                return s.str();
            }
        }
    return {};
}

} // namespace

TEST(ReferenceEffects, EveryRoutineGivesTheBytesOfItsFormula) {
    // Single pixels, rows and columns, sizes on both sides of the blend and blur
    // distances, and widths that leave odd tails after the vector loops.
    const int sizes[][2] = {{1, 1},   {1, 9},   {9, 1},   {2, 3},    {3, 2},
                            {4, 4},   {5, 7},   {17, 13}, {26, 4},   {4, 26},
                            {25, 26}, {64, 33}, {33, 64}, {131, 67}, {259, 41}};
    const std::vector<Case> cases = Cases();
    unsigned seed = 1;
    for (const auto& [w, h] : sizes) {
        // A different seed for each size. The increment also changes the value that seeds the
        // generator for the noise cases below.
        const Pic source = Noise(w, h, seed++);
        for (const Case& c : cases) {
            // Fresh copies for every case, since both sides work in place and must not see an
            // earlier effect.
            Pic real = source, ref = source;
            // Seeded again before the reference, because the real effect has already drawn from
            // the shared generator.
            if (c.random) RandSeed(seed);
            c.real(real);
            if (c.random) RandSeed(seed);
            c.ref(ref);
            const std::string diff = FirstDifference(real, ref);
            EXPECT_TRUE(diff.empty())
                << c.routine << " (" << c.argument << ") on " << w << "x" << h << ": " << diff;
        }
    }
}

TEST(ReferenceEffects, GrayscaleRoundsEveryDecimalHalfByTheExtendedSum) {
    // The colours whose grey is a whole number and a half in decimals, where only the
    // errors of the extended weights decide the rounding; every other sum lies far
    // from a half.
    std::vector<std::uint8_t> bytes;
    // Goes through all 256 * 256 * 256 colours in whole hundredths, so the choice itself has no
    // rounding error. Red 1, green 0, blue 20 gives 30 + 220 = 250, that is 2.5, and is taken.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                if ((30 * r + 59 * g + 11 * b) % 100 == 50)
                    bytes.insert(bytes.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)});
    // The colours are laid out as one picture; the division drops a last row that is not full.
    const int w = 509, h = int(bytes.size() / 3 / w);
    // Cuts the bytes to whole rows, as Pic expects; fewer than 509 colours are lost.
    bytes.resize(std::size_t(w) * h * 3);
    // Guards against a selection that came out empty or far too small, with which the comparison
    // would prove little.
    ASSERT_GT(h, 300);
    Pic real{w, h, bytes}, ref{w, h, bytes};
    RunWorking(real, [](TskBmp& b) { b.Grayscale(); });
    RefGrayscale(ref);
    const std::string diff = FirstDifference(real, ref);
    EXPECT_TRUE(diff.empty()) << "Grayscale on " << w << "x" << h << " decimal halves: " << diff;
}
