#include "platform/random.h"

namespace platform {

namespace {
// A linear congruential generator (the classic 134775813 multiplier); the result is the high
// part of the 64-bit product of the state and the range, so every range is uniform enough.
struct Generator {
    std::uint32_t State = 0;
    std::function<int(int)> Replacement;
};
Generator& Gen() {
    static Generator g;
    return g;
}
} // namespace

int Random(int range) {
    Generator& g = Gen();
    if (g.Replacement) return g.Replacement(range);
    if (range <= 0) return 0;
    g.State = g.State * 134775813u + 1u;
    return static_cast<int>((std::uint64_t{g.State} * static_cast<std::uint32_t>(range)) >> 32);
}

void RandSeed(std::uint32_t seed) {
    Gen().State = seed;
}
void SetRandomSource(std::function<int(int)> source) {
    Gen().Replacement = std::move(source);
}

} // namespace platform
