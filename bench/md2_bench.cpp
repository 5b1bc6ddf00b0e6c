// MD2 decoding speed on the real player models, in bytes of file per second, beside a plain
// memcpy of the same bytes; and a whole load (map + decode + unmap) through TModelInstance.
// Without ../shared/data the benchmarks are not registered and a message says so.
#include "models/md2.h"
#include "platform/ascii.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// One model file held whole in memory, so that decoding and copying touch no disk while timed.
// Path also names the file for DecodeMD2 and is what LoadAll loads from.
struct TModelFile {
    std::string Path;
    std::vector<std::uint8_t> Bytes;
};

// An absent folder gives an empty list, which main takes as its cue to register nothing; the
// error_code overload keeps that case from throwing.
std::vector<TModelFile> RealModels() {
    std::vector<TModelFile> models;
    const std::filesystem::path players =
        std::filesystem::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players";
    std::error_code ec;
    if (!std::filesystem::is_directory(players, ec)) return models;
    for (const auto& e : std::filesystem::recursive_directory_iterator(players)) {
        if (!platform::SameAsciiText(e.path().extension().string(), ".md2")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        models.push_back({e.path().string(), {std::istreambuf_iterator<char>(in), {}}});
    }
    // Directory iteration has no specified order; sorting keeps the registration order the same
    // from run to run.
    std::sort(models.begin(), models.end(),
              [](const auto& a, const auto& b) { return a.Path < b.Path; });
    return models;
}

std::int64_t TotalBytes(const std::vector<TModelFile>& models) {
    std::int64_t total = 0;
    for (const auto& m : models)
        total += static_cast<std::int64_t>(m.Bytes.size());
    return total;
}

// The models come by pointer because registration stores its arguments: the files are not copied,
// but the vector must stay alive and in place until the benchmarks have run.
void DecodeAll(benchmark::State& state, const std::vector<TModelFile>* models) {
    for (auto _ : state)
        for (const auto& m : *models) {
            TMD2Contents c = DecodeMD2(m.Path, m.Bytes.data(), m.Bytes.size());
            benchmark::DoNotOptimize(c.FrameData.data());
        }
    state.SetBytesProcessed(state.iterations() * TotalBytes(*models));
}

void CopyAll(benchmark::State& state, const std::vector<TModelFile>* models) {
    // Allocated before the timed loop and sized for all files end to end: files of 3 and 5 bytes
    // go to offsets 0 and 3 of an 8-byte target.
    std::vector<std::uint8_t> target(static_cast<std::size_t>(TotalBytes(*models)));
    for (auto _ : state) {
        std::uint8_t* out = target.data();
        for (const auto& m : *models) {
            std::memcpy(out, m.Bytes.data(), m.Bytes.size());
            out += m.Bytes.size();
        }
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy calls.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(*models));
}

void LoadAll(benchmark::State& state, const std::vector<TModelFile>* models) {
    TModelManager manager;
    for (auto _ : state)
        for (const auto& m : *models)
            manager.GetModel(m.Path)->Release();
    state.SetBytesProcessed(state.iterations() * TotalBytes(*models));
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<TModelFile> models = RealModels();
    if (models.empty()) {
        std::printf("../shared/data/players is absent: no real models to measure\n");
        return 0;
    }
    std::printf("%zu models, %lld bytes\n", models.size(),
                static_cast<long long>(TotalBytes(models)));
    benchmark::RegisterBenchmark("MD2Decode/all_real_models", DecodeAll, &models);
    benchmark::RegisterBenchmark("Memcpy/all_real_models", CopyAll, &models);
    benchmark::RegisterBenchmark("MD2MapAndDecode/all_real_models", LoadAll, &models);
    for (const auto& m : models) {
        // The parent folder keeps equal file names apart: players/abc/tris.md2 is registered as
        // MD2Decode/abc/tris.md2.
        const std::string name = std::filesystem::path(m.Path).parent_path().filename().string() +
                                 "/" + std::filesystem::path(m.Path).filename().string();
        static std::vector<std::vector<TModelFile>> singles;
        // Registered benchmarks keep the address of their element, so the vector must never
        // reallocate. The first pass reserves room for one element per model, and later calls
        // change nothing. Being static, it outlives the loop.
        singles.reserve(models.size());
        singles.push_back({m});
        benchmark::RegisterBenchmark(("MD2Decode/" + name).c_str(), DecodeAll, &singles.back());
    }
    // Takes the library's own flags out of argv; whatever remains is reported by the next call and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
