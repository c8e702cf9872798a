#include "Random.h"

#include <chrono>

namespace tavrix {

namespace {
bool seedFixed = false;
} // namespace

void Randomize() {
    if (seedFixed) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    RandSeed(std::uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void RandSeed(std::uint32_t seed) {
    // Two steps mix the seed into every bit of the state, so that nearby seeds
    // (consecutive clock readings) start far apart.
    detail::RandomState = 0;
    detail::NextRandom32();
    detail::RandomState += seed;
    detail::NextRandom32();
}

void FixSeed(std::uint32_t seed) {
    RandSeed(seed);
    seedFixed = true;
}

} // namespace tavrix
