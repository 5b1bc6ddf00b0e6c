// Small helpers shared by the texture code and the name tags.
#pragma once

// The smallest power of two that is not below Value, found by doubling from 1: 0, 1 and
// negative values give 1, 256 gives 256, 640 gives 1024. Defined for Value up to 2^30.
constexpr int NextPowerOfTwo(int Value) {
    int result = 1;
    while (result < Value)
        result *= 2;
    return result;
}
