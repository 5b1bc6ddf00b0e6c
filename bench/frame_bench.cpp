// Frames per second of the main window's whole frame (UpdateFrame and RenderFrame: simulation,
// culling, both passes of every visible player, tags, status line, radar; the swap is a no-op in
// the offscreen context, glFinish stands for it) at 640 x 480 under the offscreen context, with
// 1, 8, 64 and 256 real players from the shared data folder on the program's ring, and the
// fitted growth of the frame time with the count; then the same frame lit (Lighting, scene.h)
// with 8 and 64 players, beside the unlit ones. Reports the cores the process may use. It
// times the window's own RenderFrame, so it makes the window (velkor1.h); the GL state it sets up
// is the scene's (scene.h).
//
//   ninja -C build bench_frame_bench && build/bench/bench_frame_bench
#include "app/scene.h"
#include "app/velkor1.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "models/shared_caches.h"
#include "platform/clock.h"
#include "platform/offscreen_gl.h"
#include "resources/gl_textures.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path PlayersDir() {
    return fs::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players";
}

// One real player of each folder of the data set, in turn.
constexpr const char* Entries[] = {"zarlag/zarlag", "UfoPS/PSuit",  "potator/potator",
                                   "slith/slith",   "vicar/vernon", "barny/pine",
                                   "fulimo/fulimo", "karrot/carrot"};

// The context, caches and GL state the program sets up before its roster, made once.
struct World {
    TSharedCaches Caches;
    World() : Context(640, 480) {
        RegisterFileFormats();
        ZFar = 500.0;
        ResizeViewport(640, 480);
        glClearColor(0, 0, 0.5f, 0);
        SetFixedGLState();
    }
    platform::TOffscreenGL Context;
};

// CPU time of the whole process, every thread (the rasteriser's too), in milliseconds: the
// frame's work, whatever else the machine runs meanwhile.
double ProcessCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

World& TheWorld() {
    static World world;
    return world;
}

// The frame of state.range(0) players, lit when Lit.
void TimeFrames(benchmark::State& state, bool Lit) {
    const int count = static_cast<int>(state.range(0));
    std::error_code ec;
    if (!fs::is_directory(PlayersDir(), ec)) {
        state.SkipWithError("../shared/data is absent: no real players to draw");
        return;
    }
    TheWorld();

    const fs::path ini =
        fs::temp_directory_path() / ("velkor-frame-bench-" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(ini);
        out << "[Options]\nPath=" << (fs::weakly_canonical(PlayersDir()) / "").string()
            << "\n[Velkor]\n";
        for (int i = 0; i < count; ++i)
            out << "p" << i << "=" << Entries[i % std::size(Entries)] << "\n";
    }
    auto form = std::make_unique<TGLForm>();
    BuildFontLists(*form->FontFace(), 32, 110);
    form->IniFileName = ini.string();
    form->LoadRoster();
    form->Lighting = Lit;
    fs::remove(ini, ec);

    // A steady 16 ms between frames, so every run animates the same way.
    std::uint32_t tick = 0;
    platform::SetTickSource([&tick] { return tick += 16; });
    LastTick = platform::GetTickCount();
    long visible = 0;
    const double cpuStart = ProcessCpuMilliseconds();
    for (auto _ : state) {
        form->RenderFrame();
        glFinish();
        visible += count - form->HiddenCount;
    }
    const double cpuMs = ProcessCpuMilliseconds() - cpuStart;
    platform::SetTickSource(nullptr);

    state.SetComplexityN(count);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawn"] =
        static_cast<double>(visible) / static_cast<double>(state.iterations());
    state.counters["cpu-ms"] = cpuMs / static_cast<double>(state.iterations());
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    form->FormDestroy();
}

void BM_Frame(benchmark::State& state) {
    TimeFrames(state, false);
}

void BM_FrameLit(benchmark::State& state) {
    TimeFrames(state, true);
}

BENCHMARK(BM_Frame)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

BENCHMARK(BM_FrameLit)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
