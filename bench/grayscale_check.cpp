// One-off proof that the fast Grayscale gives the bytes of the extended-precision
// formula for all 2^24 colours: a 4096 x 4096 working bitmap holds each colour once.
#include "effects/ColourEffects.h"
#include "effects/TskBmp.h"

#include <cstdio>

using namespace tavrix;

// Fills a bitmap with all colours, runs Grayscale over it and compares every pixel with
// GrayscaleExtended. The exit code is 0 only if nothing differs, so a script can rely on it.
int main() {
    auto bmp = TskBmp::CreateFromBitmap(TBitmap(4096, 4096));
    for (int y = 0; y < 4096; ++y) {
        std::uint8_t* row = bmp->RowPointer(y);
        for (int x = 0; x < 4096; ++x) {
            // The position is the colour: y gives the upper 12 bits, x the lower. At y = 1, x = 2
            // it is 4098, so B 2, G 16, R 0.
            const std::uint32_t colour = std::uint32_t(y) << 12 | std::uint32_t(x);
            row[3 * x] = std::uint8_t(colour);
            row[3 * x + 1] = std::uint8_t(colour >> 8);
            row[3 * x + 2] = std::uint8_t(colour >> 16);
        }
    }
    bmp->Grayscale();
    long mismatches = 0, ties = 0;
    for (int y = 0; y < 4096; ++y) {
        const std::uint8_t* row = bmp->RowPointer(y);
        for (int x = 0; x < 4096; ++x) {
            // Grayscale has overwritten the pixels, so the colour is worked out from the position
            // again.
            const std::uint32_t colour = std::uint32_t(y) << 12 | std::uint32_t(x);
            const int b = int(colour & 255), g = int(colour >> 8 & 255), r = int(colour >> 16);
            // A tie is a weighted sum exactly halfway between two grays: B 50 alone gives 550, or
            // 5.5.
            ties += (30 * r + 59 * g + 11 * b) % 100 == 50;
            const std::uint8_t v = GrayscaleExtended(r, g, b);
            if (row[3 * x] != v || row[3 * x + 1] != v || row[3 * x + 2] != v) {
                if (++mismatches <= 10) std::printf("mismatch at R %d G %d B %d\n", r, g, b);
            }
        }
    }
    std::printf("%d colours, %ld ties mended in extended precision, %ld mismatches\n", 1 << 24,
                ties, mismatches);
    return mismatches == 0 ? 0 : 1;
}
