// What the side-by-side programs of this folder share, so that ours and the peer's measure in
// the same way: reading input files whole, timing a piece of work, printing the one result line
// that bench/peers/run reads ("NAME VALUE" on stdout). Header-only: the peer programs link no
// code of ours but this and app/frame_bench.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace peers {

using Bytes = std::vector<std::uint8_t>;

// The whole file; an empty vector when it cannot be read (the caller reports it).
inline Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs Work once untimed (caches, first-use allocations), then repeatedly until at least
// MinSeconds have passed; returns the mean seconds per run.
template <class F> double SecondsPerRun(F work, double minSeconds = 1.0) {
    using Clock = std::chrono::steady_clock;
    work();
    const Clock::time_point start = Clock::now();
    long runs = 0;
    double elapsed = 0;
    do {
        work();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    return elapsed / static_cast<double>(runs);
}

inline void PrintResult(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

} // namespace peers
