// Players read from archives beside the same players read loose, and one player among 300,000
// entries of a ZIP archive. A roster of 256 players (copies of the build's sample players under
// 256 folder names) is read three ways: from loose folders, from one PAK and from one ZIP of
// about 3,000 entries (the players' files and filler entries), each as the demo reads a roster:
// within one archive session, each entry's folder found, its models decoded and its skins
// loaded. Each iteration reads everything afresh (the archive is opened again; the system's
// file cache stays warm).
#include "app/roster_file.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "platform/archive.h"
#include "platform/picture.h"
#include "platform/process.h"
#include "support/archive_writer.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::TArchiveFiles;

const fs::path SamplePlayers = fs::path(VELKOR_BINARY_DIR) / "players";
constexpr int Players = 256;

// The folder of the I-th player: "p0", "p1", ... (built by insert: GCC 12 at -O3 warns on
// "p" + std::to_string(i)).
std::string FolderName(int i) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'p');
    return name;
}

// The scratch folder: Players loose player folders below loose/, and the same in players.pak
// and players.zip with filler entries up to about 3,000 entries in all.
struct TRosterData {
    testing_support::TempDir Dir;
    std::vector<std::string> Samples;
    TRosterData() {
        for (const auto& e : fs::directory_iterator(SamplePlayers))
            if (e.is_directory()) Samples.push_back(e.path().filename().string());
        std::sort(Samples.begin(), Samples.end());
        TArchiveFiles files;
        for (int i = 0; i < Players; ++i) {
            const std::string name = FolderName(i);
            const fs::path sample =
                SamplePlayers / Samples[static_cast<std::size_t>(i) % Samples.size()];
            fs::create_directories(Dir.Path() / "loose" / name);
            for (const auto& f : fs::directory_iterator(sample)) {
                fs::copy_file(f.path(), Dir.Path() / "loose" / name / f.path().filename());
                files.emplace_back("players/" + name + "/" + f.path().filename().string(),
                                   testing_support::ReadFileBytes(f.path()));
            }
        }
        while (files.size() < 3000)
            files.emplace_back("pics/filler" + std::to_string(files.size()),
                               std::vector<std::uint8_t>(16, 0));
        Dir.Write("players.pak", testing_support::MakePak(files));
        Dir.Write("players.zip", testing_support::MakeZip(files));
    }
    static const TRosterData& Get() {
        static const TRosterData data;
        return data;
    }
};

// Reads the roster of Players folders below Prefix as the demo does (models decoded, skins
// loaded), without a GL context.
void ReadRoster(const std::string& prefix) {
    const platform::TArchiveSession session;
    for (int i = 0; i < Players; ++i) {
        const TRosterEntry e = RosterEntryForPlayer(prefix + FolderName(i));
        for (const std::string& model : {e.BodyModel(), e.WeaponModel()})
            benchmark::DoNotOptimize(TModelInstance(nullptr, model).FrameCount());
        for (const std::string& skin : {e.BodySkin(), e.WeaponSkin()}) {
            platform::TBitmap picture;
            platform::LoadPicture(skin, picture);
            benchmark::DoNotOptimize(picture.Width());
        }
    }
}

void RosterFrom(benchmark::State& state, const char* where) {
    platform::PrepareProcess(); // as the programs start: TZ pinned for libzip
    RegisterFileFormats();
    const std::string prefix = (TRosterData::Get().Dir.Path() / where).string() + "/";
    for (auto _ : state)
        ReadRoster(prefix);
    state.counters["players"] = Players;
    UnregisterFileFormats();
}
BENCHMARK_CAPTURE(RosterFrom, LooseFolders, "loose")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RosterFrom, Pak3000Entries, "players.pak/players")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RosterFrom, Zip3000Entries, "players.zip/players")->Unit(benchmark::kMillisecond);

// One sample player among 300,000 empty entries of a ZIP: what `velkor-tool render` reads of it.
void PlayerAmongManyEntries(benchmark::State& state) {
    platform::PrepareProcess();
    RegisterFileFormats();
    const std::string sample = TRosterData::Get().Samples.front();
    TArchiveFiles files =
        testing_support::FolderFiles(SamplePlayers / sample, "players/" + sample + "/");
    for (int i = 0; i < 300000; ++i)
        files.push_back({"junk/" + std::to_string(i % 100) + "/" + std::to_string(i), {}});
    testing_support::TempDir dir;
    const std::string archive = dir.Write("many.zip", testing_support::MakeZip(files));
    for (auto _ : state) {
        const platform::TArchiveSession session;
        const TRosterEntry e = RosterEntryForPlayer(archive + "/players/" + sample);
        benchmark::DoNotOptimize(TModelInstance(nullptr, e.BodyModel()).FrameCount());
        platform::TBitmap picture;
        platform::LoadPicture(e.BodySkin(), picture);
    }
    UnregisterFileFormats();
}
BENCHMARK(PlayerAmongManyEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
