// PCX decoding speed in bytes of decoded pixels per second, beside a plain copy of the same
// number of bytes: on the real player skins (skipped when the data folder is absent) and on a
// generated 4096 x 4096 picture of mixed runs and single pixels.
#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "resources/pcx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An encoded picture and its decoded size. At one byte per pixel, Pixels is also the byte count
// that both the decode and the copy rates are based on.
struct TSample {
    Bytes File;
    std::size_t Pixels = 0;
};

// Decodes every skin once, outside any timing, just to learn its width and height. Without the
// folder the list is empty, and the benchmarks then skip themselves.
std::vector<TSample> RealSkins() {
    std::vector<TSample> skins;
    const std::filesystem::path dir =
        std::filesystem::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return skins;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!platform::SameAsciiText(e.path().extension().string(), ".pcx")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        TSample s;
        s.File.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        platform::TBitmap probe;
        platform::TByteReader r(s.File.data(), s.File.size());
        TPCXImage::Decode(r, s.File.size(), probe);
        s.Pixels =
            static_cast<std::size_t>(probe.Width()) * static_cast<std::size_t>(probe.Height());
        skins.push_back(std::move(s));
    }
    return skins;
}

// 4096 x 4096: runs of 1 to 24 pixels, a quarter of the values at 192 or more.
TSample Generated() {
    const int side = 4096;
    TPCXImage img;
    img.SetPixelFormat(platform::TPixelFormat::pf8bit);
    img.SetPaletteSize(256);
    img.SetSize(side, side);
    // The fixed seed makes the same picture on every run. Unsigned arithmetic wraps by definition,
    // and the shift drops the low bits, the least random ones of such a generator.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = img.ScanLine(y);
        for (int x = 0; x < side;) {
            // The draw gives 1 to 24, cut to what is left of the row: at x = 4090 a draw of 20
            // becomes 6. It is never below 1, so x always advances and the row ends exactly at
            // 4096.
            const int run = std::min<int>(1 + static_cast<int>(next() % 24), side - x);
            // PCX marks a run count by its two top bits, so a value of 192 or more takes two bytes
            // even as a single pixel. Drawing from 0 to 255 exercises both encodings.
            std::memset(row + x, static_cast<int>(next() & 0xFF), static_cast<std::size_t>(run));
            x += run;
        }
    }
    platform::TByteWriter w;
    img.SaveToStream(w);
    return {w.Bytes(), static_cast<std::size_t>(side) * side};
}

// Times decoding of all samples per iteration. Each decode gets a new reader, which starts at the
// beginning of the file, while one bitmap receives every result.
void Decode(benchmark::State& state, const std::vector<TSample>& samples) {
    if (samples.empty()) {
        // A skipped benchmark must return before it enters the timed loop.
        state.SkipWithError("../shared/data/players is absent: no real skins to decode");
        return;
    }
    std::size_t pixels = 0;
    for (const TSample& s : samples)
        pixels += s.Pixels;
    platform::TBitmap out;
    for (auto _ : state) {
        for (const TSample& s : samples) {
            platform::TByteReader r(s.File.data(), s.File.size());
            TPCXImage::Decode(r, s.File.size(), out);
            benchmark::DoNotOptimize(out.Bits());
        }
    }
    // Counts decoded pixels rather than file bytes, so the rate compares directly with Copy,
    // however well the files compress.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
}

// Copies the samples' total pixel count as one block: two skins of 100 and 50 pixels make a single
// memcpy of 150 bytes.
void Copy(benchmark::State& state, const std::vector<TSample>& samples) {
    std::size_t pixels = 0;
    for (const TSample& s : samples)
        pixels += s.Pixels;
    if (pixels == 0) {
        state.SkipWithError("../shared/data/players is absent: nothing to copy");
        return;
    }
    Bytes from(pixels, 7), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
}

// Loaded on the first call and then shared by the decode and copy benchmarks. The library may call
// a benchmark function several times to settle its iteration count; the static keeps the files
// from being read again, and the call comes before the timed loop.
const std::vector<TSample>& Skins() {
    static const std::vector<TSample> skins = RealSkins();
    return skins;
}

// Generated on first use, so a run filtered to the real skins never builds the large picture.
const std::vector<TSample>& Big() {
    static const std::vector<TSample> big{Generated()};
    return big;
}

void BM_DecodeRealSkins(benchmark::State& state) {
    Decode(state, Skins());
}
void BM_MemcpyRealSkins(benchmark::State& state) {
    Copy(state, Skins());
}
void BM_Decode4096(benchmark::State& state) {
    Decode(state, Big());
}
void BM_Memcpy4096(benchmark::State& state) {
    Copy(state, Big());
}

BENCHMARK(BM_DecodeRealSkins);
BENCHMARK(BM_MemcpyRealSkins);
BENCHMARK(BM_Decode4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy4096)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
