// The fast paths of Grayscale and Shards against their extended-precision
// definitions, not at sample points but everywhere: every 24-bit colour, and every
// pixel of a full-size picture. Slow by nature, so these run when asked.
#include "effects/ColourEffects.h"
#include "effects/LightEffects.h"
#include "platform/RowIsa.h"
#include "support/TestPictures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace tavrix;

TEST(Exhaustive, GrayscaleMatchesTheExtendedFormulaForEveryColourOnEveryBuild) {
    // A 4096 x 4096 picture holds each colour once; every build of the row loop this
    // processor runs goes through it, as each finds and settles its ties its own way.
    TBitmap colours(4096, 4096);
    for (int y = 0; y < 4096; ++y) {
        std::uint8_t* row = colours.Row(y);
        for (int x = 0; x < 4096; ++x) {
            const std::uint32_t colour = std::uint32_t(y) << 12 | std::uint32_t(x);
            row[3 * x] = std::uint8_t(colour);
            row[3 * x + 1] = std::uint8_t(colour >> 8);
            row[3 * x + 2] = std::uint8_t(colour >> 16);
        }
    }
    const TRowIsa best = RowIsa();
    for (TRowIsa isa : {TRowIsa::Base, TRowIsa::Avx2, TRowIsa::Avx512Vbmi}) {
        if (int(isa) > int(best)) break;
        LimitRowIsa(isa);
        auto bmp = TskBmp::CreateFromBitmap(colours);
        bmp->Grayscale();
        long mismatches = 0;
        for (int y = 0; y < 4096; ++y) {
            const std::uint8_t* row = bmp->RowPointer(y);
            for (int x = 0; x < 4096; ++x) {
                const std::uint32_t colour = std::uint32_t(y) << 12 | std::uint32_t(x);
                const int b = int(colour & 255), g = int(colour >> 8 & 255), r = int(colour >> 16);
                const std::uint8_t v = GrayscaleExtended(r, g, b);
                if (row[3 * x] != v || row[3 * x + 1] != v || row[3 * x + 2] != v)
                    if (++mismatches <= 10)
                        ADD_FAILURE()
                            << "set " << int(isa) << ": R " << r << " G " << g << " B " << b
                            << " gives " << int(row[3 * x]) << ", the formula " << int(v);
            }
        }
        EXPECT_EQ(mismatches, 0) << "set " << int(isa);
    }
    LimitRowIsa(TRowIsa::Avx512Vbmi);
}

TEST(Exhaustive, ShardsMatchesItsExtendedDefinitionOnAFullPicture) {
    // In place, as the command runs it, so that every later pixel also depends on
    // the earlier ones being exact.
    TBitmap fast = test::Noise(4000, 3000, 11);
    TBitmap exact = fast;
    Shards(fast, fast, 850);
    ShardsExtended(exact, exact, 850);
    int rows = 0;
    for (int y = 0; y < fast.Height(); ++y)
        if (std::memcmp(fast.Row(y), exact.Row(y), 3 * std::size_t(fast.Width())) != 0 &&
            ++rows <= 5)
            ADD_FAILURE() << "row " << y << " differs";
    EXPECT_EQ(rows, 0);
}
