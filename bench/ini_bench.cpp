// INI reading speed on generated files: one of 100,000 sections (one key each) and a roster of
// 100,000 distinct keys in one [Velkor] section. Each iteration reads the file from disk and
// asks what the demo asks of it: a section and a key for the first, the whole roster (entries
// and repeated keys, through ReadRosterFile) for the second.
#include "app/roster_file.h"
#include "platform/ini.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int Count = 100000;

// Writes Text to a file of its own below the system's temporary folder; removed on exit.
class TScratchFile {
public:
    explicit TScratchFile(const std::string& Text) {
        Path = std::filesystem::temp_directory_path() /
               ("velkor-ini-bench-" + std::to_string(::getpid()) + "-" + std::to_string(Next++));
        std::ofstream(Path, std::ios::binary) << Text;
    }
    ~TScratchFile() { std::filesystem::remove(Path); }
    std::string Name() const { return Path.string(); }

private:
    static inline int Next = 0;
    std::filesystem::path Path;
};

void ManySections(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < Count; ++i)
        text.append("[s").append(std::to_string(i)).append("]\nk=").append(std::to_string(i)) +=
            '\n';
    const TScratchFile file(text);
    for (auto _ : state) {
        const platform::TIniFile ini(file.Name());
        benchmark::DoNotOptimize(ini.SectionExists("S99999"));
        benchmark::DoNotOptimize(ini.ReadString("S99999", "K", ""));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void ManyKeys(benchmark::State& state) {
    std::string text = "[Options]\nPath=players/\n[Velkor]\n";
    for (int i = 0; i < Count; ++i)
        text.append("p").append(std::to_string(i)).append("=model").append(std::to_string(i)) +=
            "/skin\n";
    const TScratchFile file(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadRosterFile(file.Name()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

} // namespace

BENCHMARK(ManySections)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
