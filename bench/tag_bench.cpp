// Cost of one name-tag rebuild (TNameTag::SetName, as one typed key causes) for names from a
// few to many thousand characters: measuring the text, drawing it into the tag bitmap and
// uploading the texture. A key press must cost time that grows with the name's length, no
// faster; the BigO fit below says how it grows.
#include "gl/name_tag.h"

#include "platform/offscreen_gl.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void SetNameOfLength(benchmark::State& state) {
    static platform::TOffscreenGL context(64, 64);
    TNameTag tag;
    const std::string base(static_cast<std::size_t>(state.range(0)), 'W');
    bool odd = false;
    for (auto _ : state) {
        // Alternate between two names of the same length, as typing and Backspace would.
        tag.SetName(odd ? base : base.substr(1) + "M");
        odd = !odd;
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(SetNameOfLength)
    ->RangeMultiplier(4)
    ->Range(16, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
