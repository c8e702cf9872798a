// One-off proof that the fast Shards gives the bytes of its extended-precision
// definition on a full 4000 x 3000 picture, in place as the command runs it.
#include "effects/LightEffects.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

using namespace tavrix;

int main() {
    TBitmap fast(4000, 3000);
    std::mt19937 random(11);
    for (int y = 0; y < fast.Height(); ++y)
        for (int i = 0; i < 3 * fast.Width(); ++i)
            fast.Row(y)[i] = std::uint8_t(random());
    TBitmap exact = fast;
    const auto t0 = std::chrono::steady_clock::now();
    Shards(fast, fast, 850);
    const auto t1 = std::chrono::steady_clock::now();
    ShardsExtended(exact, exact, 850);
    const auto t2 = std::chrono::steady_clock::now();
    long rows = 0;
    for (int y = 0; y < fast.Height(); ++y)
        rows += std::memcmp(fast.Row(y), exact.Row(y), 3 * std::size_t(fast.Width())) != 0;
    auto ms = [](auto d) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf("fast %ld ms, extended %ld ms, rows that differ: %ld\n", ms(t1 - t0), ms(t2 - t1),
                rows);
    return rows == 0 ? 0 : 1;
}
