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

std::uint64_t RandomStateAfter(std::uint64_t state, std::uint64_t draws) {
    // One step is x -> m x + c; 2^k steps compose into one such map, which doubles
    // as (m, c) -> (m m, (m + 1) c).
    std::uint64_t multiplier = 1, increment = 0;
    std::uint64_t stepMultiplier = detail::RandomMultiplier,
                  stepIncrement = detail::RandomIncrement;
    for (; draws; draws >>= 1) {
        if (draws & 1) {
            multiplier *= stepMultiplier;
            increment = increment * stepMultiplier + stepIncrement;
        }
        stepIncrement = (stepMultiplier + 1) * stepIncrement;
        stepMultiplier *= stepMultiplier;
    }
    return multiplier * state + increment;
}

void FixSeed(std::uint32_t seed) {
    RandSeed(seed);
    seedFixed = true;
}

} // namespace tavrix
