#pragma once
#include <cstdint>

namespace tavrix {

// The one program-wide pseudo-random generator.
// Random(n) is uniform in 0..n-1 (0 when n <= 0).
int Random(int n);
// Seeds from the clock.
void Randomize();
// Seeds with a fixed value, so that a run (a test, a batch job) is repeatable.
void RandSeed(std::uint32_t seed);
// Seeds with a fixed value for the rest of the run: later Randomize() calls (the
// commands that seed from the clock) keep the sequence instead, so a batch job
// given a seed gives the same pictures every time.
void FixSeed(std::uint32_t seed);

} // namespace tavrix
