/*
 * Collects the times between successive buffer swaps and reports their median, which a few slow
 * frames hardly disturb. The constructor decides once whether timing is on; after that each
 * FramePresented call adds at most one interval.
 */
#include "app/frame_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TFrameBench::TFrameBench() {
    const char* value = std::getenv("VELKOR_BENCH_FRAMES");
    if (!value) return;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    // Rejects text without digits, trailing characters as in "12x", and counts outside 1 to
    // 1000000; Wanted then stays 0, which means disabled.
    if (end == value || *end != '\0' || n < 1 || n > 1000000) return;
    Wanted = static_cast<int>(n);
    // Room for every interval up front, so no reallocation falls inside a timed frame.
    Milliseconds.reserve(static_cast<std::size_t>(Wanted));
}

bool TFrameBench::FramePresented() {
    if (!Enabled()) return false;
    const auto now = std::chrono::steady_clock::now();
    // The first interval timed runs from the last warm-up frame's swap to the next one.
    if (++Presented > WarmUpFrames)
        Milliseconds.push_back(std::chrono::duration<double, std::milli>(now - LastSwap).count());
    LastSwap = now;
    if (static_cast<int>(Milliseconds.size()) < Wanted) return false;
    const auto middle = Milliseconds.begin() + Wanted / 2;
    // Afterwards nothing before middle is larger than it, so the largest of that part is the other
    // middle value: 9, 3, 7, 5 gives 7 and 5, median 6.
    std::nth_element(Milliseconds.begin(), middle, Milliseconds.end());
    double median = *middle;
    if (Wanted % 2 == 0) // the mean of the two middle values
        median = (median + *std::max_element(Milliseconds.begin(), middle)) / 2;
    std::printf("frame-ms %.3f\n", median);
    std::fflush(stdout);
    return true;
}
