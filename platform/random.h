// The platform's random-number generator: one process-wide generator with a fixed start, never
// seeded by the program, so that every run draws the same sequence. Tests may seed it or replace
// it with a source of their own. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A uniform integer in 0 .. Range-1; 0 when Range is 0 or less.
int Random(int range);
// Restarts the generator from Seed (the start of every run is seed 0).
void RandSeed(std::uint32_t seed);
// Replaces the generator: Random(n) returns source(n). nullptr restores the generator.
void SetRandomSource(std::function<int(int)> source);

} // namespace platform
