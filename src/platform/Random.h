#pragma once
#include <cstdint>

namespace tavrix {

namespace detail {
// The generator's state; a permuted congruential generator is small, passes the
// usual statistical batteries, and costs a couple of nanoseconds a draw, which
// matters to effects that draw three numbers per pixel.
inline std::uint64_t RandomState = 0x853C49E6748FEA9Bull;

inline constexpr std::uint64_t RandomMultiplier = 6364136223846793005ull;
inline constexpr std::uint64_t RandomIncrement = 1442695040888963407ull;

inline std::uint32_t NextRandom32(std::uint64_t& state) {
    const std::uint64_t old = state;
    state = old * RandomMultiplier + RandomIncrement;
    const std::uint32_t xorShifted = std::uint32_t(((old >> 18) ^ old) >> 27);
    const unsigned rot = unsigned(old >> 59);
    return (xorShifted >> rot) | (xorShifted << ((32 - rot) & 31));
}

inline std::uint32_t NextRandom32() {
    return NextRandom32(RandomState);
}
} // namespace detail

// Uniform in 0..n-1 (0, without a draw, when n <= 0) from the sequence of state.
inline int RandomFrom(std::uint64_t& state, int n) {
    if (n <= 0) return 0;
    // Scaling a full 32-bit draw keeps the result uniform without a modulo bias worth
    // mentioning and costs one multiplication.
    return int((std::uint64_t(detail::NextRandom32(state)) * std::uint64_t(n)) >> 32);
}

// The one program-wide pseudo-random generator.
// Random(n) is uniform in 0..n-1 (0 when n <= 0).
inline int Random(int n) {
    return RandomFrom(detail::RandomState, n);
}

// The state the generator reaches from state after draws draws, in a few dozen steps
// whatever the count: bands of an effect drawing at once each start where one thread
// drawing in order would be.
std::uint64_t RandomStateAfter(std::uint64_t state, std::uint64_t draws);

// Seeds from the clock.
void Randomize();
// Seeds with a fixed value, so that a run (a test, a batch job) is repeatable.
void RandSeed(std::uint32_t seed);
// Seeds with a fixed value for the rest of the run: later Randomize() calls (the
// commands that seed from the clock) keep the sequence instead, so a batch job
// given a seed gives the same pictures every time.
void FixSeed(std::uint32_t seed);

} // namespace tavrix
