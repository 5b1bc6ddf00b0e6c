// velkor-tool check over a tree of N player folders (1,000, 8,000, 20,000): the whole command,
// run as a program with its output to /dev/null, from the folders' listing to the summary. Each
// folder holds the four files of a player (tris.md2, weapon.md2, weapon.pcx, one body skin), all
// hard links to one small set, so the tree costs little to make and the time is the check's:
// listing the folders, grouping the files, loading each. The time per folder should not grow
// with N (the fitted complexity is N).
//
// VELKOR_TOOL names another velkor-tool to time (an older build, to compare); by default the
// build's own.
#include "models/file_formats.h"
#include "models/md2_writer.h"
#include "platform/bitmap.h"
#include "platform/bytes.h"
#include "resources/pcx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A two-frame, one-triangle model.
std::vector<std::uint8_t> SmallModel() {
    TMD2Description m;
    m.SkinWidth = 8;
    m.SkinHeight = 8;
    m.TexCoords = {{0, 0}, {7, 0}, {7, 7}};
    m.Triangles = {{{0, 1, 2}, {0, 1, 2}}};
    m.Frames = {{"stand01", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}},
                {"stand02", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}}};
    return WriteMD2(m);
}

// An 8 x 8 8-bit PCX.
std::vector<std::uint8_t> SmallSkin() {
    platform::TBitmap skin;
    skin.SetPixelFormat(platform::TPixelFormat::pf8bit);
    skin.SetSize(8, 8);
    skin.SetPaletteSize(256);
    platform::TByteWriter out;
    TPCXImage::Encode(skin, out, false);
    return out.Bytes();
}

// A folder of its own below the system's temporary folder holding players/ with Count player
// folders; removed with everything in it when it goes.
class TPlayerTree {
public:
    explicit TPlayerTree(int Count) {
        Root = fs::temp_directory_path() /
               ("velkor-check-bench-" + std::to_string(::getpid()) + "-" + std::to_string(Count));
        fs::remove_all(Root);
        const fs::path one = Root / "one";
        fs::create_directories(one);
        WriteFile(one / "tris.md2", SmallModel());
        WriteFile(one / "weapon.md2", SmallModel());
        WriteFile(one / "weapon.pcx", SmallSkin());
        WriteFile(one / "hero.pcx", SmallSkin());
        for (int i = 0; i < Count; ++i) {
            const fs::path folder = Root / "players" / ("player" + std::to_string(i));
            fs::create_directories(folder);
            for (const char* leaf : {"tris.md2", "weapon.md2", "weapon.pcx", "hero.pcx"})
                fs::create_hard_link(one / leaf, folder / leaf);
        }
    }
    ~TPlayerTree() { fs::remove_all(Root); }
    TPlayerTree(const TPlayerTree&) = delete;
    TPlayerTree& operator=(const TPlayerTree&) = delete;
    std::string Players() const { return (Root / "players").string(); }

private:
    fs::path Root;
};

// Runs Tool check Target to its end, its output to /dev/null; its exit status (-1: no status).
int RunCheck(const std::string& tool, const std::string& target) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {tool, "check", target};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void CheckFolders(benchmark::State& state) {
    const char* other = std::getenv("VELKOR_TOOL");
    const std::string tool = other && *other ? other : VELKOR_BINARY_DIR "/velkor-tool";
    RegisterFileFormats();
    const TPlayerTree tree(static_cast<int>(state.range(0)));
    UnregisterFileFormats();
    for (auto _ : state)
        if (RunCheck(tool, tree.Players()) != 0) {
            state.SkipWithError("velkor-tool check did not pass");
            break;
        }
    state.SetComplexityN(state.range(0));
    // Seconds per folder (shown with an SI prefix: 150u is 150 microseconds).
    state.counters["s-per-folder"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(CheckFolders)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
