#include "Random.h"

#include <chrono>
#include <random>

namespace tavrix {

namespace {
std::mt19937& Generator() {
    static std::mt19937 generator(0);
    return generator;
}
bool seedFixed = false;
} // namespace

int Random(int n) {
    if (n <= 0) return 0;
    // Scaling a full 32-bit draw keeps the result uniform without a modulo bias worth
    // mentioning and costs one multiplication.
    return int((std::uint64_t(Generator()()) * std::uint64_t(n)) >> 32);
}

void Randomize() {
    if (seedFixed) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    RandSeed(std::uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void RandSeed(std::uint32_t seed) { Generator().seed(seed); }

void FixSeed(std::uint32_t seed) {
    RandSeed(seed);
    seedFixed = true;
}

} // namespace tavrix
