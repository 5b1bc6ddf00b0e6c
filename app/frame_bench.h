// Opt-in frame timing for benchmarks. With VELKOR_BENCH_FRAMES=N (N >= 1) in the environment the
// render loop lets ten frames pass, then times the next N frames from one buffer swap to the next,
// prints "frame-ms MEDIAN" (milliseconds, three decimals) as one line on stdout and asks the
// application to end; the program then exits as after Escape. Without the variable, or with a
// value that is not a positive number, nothing is timed and nothing changes. Main thread only.
#pragma once

#include <chrono>
#include <vector>

class TFrameBench {
public:
    TFrameBench(); // reads VELKOR_BENCH_FRAMES
    bool Enabled() const { return Wanted > 0; }
    // Call right after each presented frame; true once the N timed frames are done (the line
    // has been printed then).
    bool FramePresented();

private:
    static constexpr int WarmUpFrames = 10;
    int Wanted = 0;
    int Presented = 0;
    std::chrono::steady_clock::time_point LastSwap;
    std::vector<double> Milliseconds;
};
