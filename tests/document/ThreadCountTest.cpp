// Every command of the menus gives the same bytes on any number of threads, and with
// every build of its row loops this CPU can run.
#include "document/EffectCommand.h"
#include "document/PictureDocument.h"
#include "platform/Canvas.h"
#include "platform/Parallel.h"
#include "platform/Random.h"
#include "platform/RowIsa.h"
#include "support/TestPictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

using namespace tavrix;

namespace {

// Random bytes with white patches, so that the effects that skip white pixels and
// the ones that clamp at the top both have work.
TBitmap Picture(int w, int h, TPixelFormat format) {
    TBitmap b = test::Noise(w, h, unsigned(w * 7919 + h));
    b.Canvas().FillRect({w / 4, h / 5, w / 2, h / 3}, clWhite);
    b.Canvas().FillRect({w - w / 6, 0, w, h / 2}, clWhite);
    b.SetPixelFormat(format);
    return b;
}

// Values well inside every slider's range, and a colour for the tint; then both
// ends of the slider, where the effects that read their own output change how far
// they reach (a blend of 1 is one chain of rows, of 25 twenty-five; a blur of 40 is
// 41 passes).
std::vector<TEffectArgs> ArgsFor(const TEffectCommand& command, int w, int h) {
    TEffectArgs args;
    args.Color = RGBColor(200, 30, 90);
    if (command.Param == TEffectParam::Crop) {
        args.Crop = Bounds(w / 5, h / 7, w - w / 5 - w / 9, h - h / 7);
        return {args};
    }
    if (command.Param == TEffectParam::Resize) {
        // Shrinking with and without a widened kernel, enlarging, and nearest.
        TEffectArgs half = args, small = args, large = args, nearest = args;
        half.Resize = {std::max(1, w / 2), std::max(1, h / 2), TResampling::Lanczos};
        small.Resize = {std::max(1, w * 37 / 100), std::max(1, h * 37 / 100),
                        TResampling::Bilinear};
        large.Resize = {w + w / 3 + 1, h * 2, TResampling::Lanczos};
        nearest.Resize = {w * 3 / 2 + 1, std::max(1, h / 3), TResampling::Nearest};
        return {half, small, large, nearest};
    }
    if (command.Param == TEffectParam::Correction) {
        // A channel alone, an s-curve, a hue turn with less colour, a picked grey.
        const char* const texts[] = {"levels=20,1.4,230,10,245:r", "curves=60:40,190:215",
                                     "hue-saturation=-70,-30,15", "white-balance=190,200,170"};
        for (const char* text : texts)
            if (std::string_view(text).starts_with(command.Id)) {
                args.Correction = ParseCorrection(text).value();
                return {args};
            }
        ADD_FAILURE() << command.Id << " has no values here";
        return {};
    }
    if (!command.Dialog) return {args};
    const TSliderRange range = command.Dialog->Range;
    args.Positions.fill(range.Min + (range.Max - range.Min) * 2 / 3);
    args.Positions[1] = range.Min + (range.Max - range.Min) / 4;
    TEffectArgs low = args, high = args;
    low.Positions.fill(range.Min + 1);
    high.Positions.fill(range.Max);
    return {args, low, high};
}

TBitmap RunOn(const TBitmap& picture, const TEffectCommand& command, const TEffectArgs& args,
              int threads) {
    SetThreadCount(threads);
    TPictureDocument document;
    document.Picture().Assign(picture);
    FixSeed(20240611);
    document.RunCommand(command, args);
    return document.Picture();
}

::testing::AssertionResult SameBytes(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.Palette() != b.Palette())
        return ::testing::AssertionFailure() << "size, format or palette differ";
    const std::size_t rowBytes = (std::size_t(a.Width()) * BitsPerPixel(a.PixelFormat()) + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

struct Size {
    int w, h;
    TPixelFormat format;
};
// Single pixels and lines, an odd size, one with many bands, and a palette picture
// for the routes that convert. Rows of 3, 771, 903 and 3000 bytes end at every
// offset a wide row loop can leave over.
const Size Sizes[] = {{1, 1, pf24bit},     {3, 1000, pf24bit},   {1000, 3, pf24bit},
                      {257, 129, pf24bit}, {301, 1100, pf24bit}, {257, 129, pf8bit}};

} // namespace

TEST(ThreadCount, EveryCommandGivesTheSameBytesOnAnyNumberOfThreads) {
    const int saved = ThreadCount();
    for (const Size& size : Sizes) {
        const TBitmap picture = Picture(size.w, size.h, size.format);
        for (const auto commands : {EffectCommands(), PictureCommands(), CorrectionCommands()})
            for (const TEffectCommand& command : commands)
                for (const TEffectArgs& args : ArgsFor(command, size.w, size.h)) {
                    const TBitmap one = RunOn(picture, command, args, 1);
                    for (int threads : {2, 3, 7})
                        EXPECT_TRUE(SameBytes(RunOn(picture, command, args, threads), one))
                            << command.Id << " at " << args.Positions[0] << " on " << size.w << "x"
                            << size.h << " (bits " << BitsPerPixel(size.format) << "), " << threads
                            << " threads";
                }
    }
    SetThreadCount(saved);
}

TEST(ThreadCount, EveryCommandGivesTheSameBytesWithEveryBuildOfItsRowLoops) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "one thread: nothing for ThreadSanitizer to watch, and the plain build "
                    "compares the bytes";
#endif
    const int saved = ThreadCount();
    const TRowIsa best = RowIsa();
    for (const Size& size : Sizes) {
        const TBitmap picture = Picture(size.w, size.h, size.format);
        for (const auto commands : {EffectCommands(), PictureCommands(), CorrectionCommands()})
            for (const TEffectCommand& command : commands)
                for (const TEffectArgs& args : ArgsFor(command, size.w, size.h)) {
                    LimitRowIsa(TRowIsa::Base);
                    const TBitmap base = RunOn(picture, command, args, 1);
                    for (TRowIsa isa : {TRowIsa::Avx2, TRowIsa::Avx512Vbmi}) {
                        if (int(isa) > int(best)) break;
                        LimitRowIsa(isa);
                        EXPECT_TRUE(SameBytes(RunOn(picture, command, args, 1), base))
                            << command.Id << " at " << args.Positions[0] << " on " << size.w << "x"
                            << size.h << " (bits " << BitsPerPixel(size.format) << "), set "
                            << int(isa);
                    }
                }
    }
    LimitRowIsa(TRowIsa::Avx512Vbmi);
    SetThreadCount(saved);
}
