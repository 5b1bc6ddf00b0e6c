// Frames per second of the main window's whole frame (UpdateFrame and RenderFrame: simulation,
// culling, both passes of every visible player, tags, status line, radar; the swap is a no-op in
// the offscreen context, glFinish stands for it) at 640 x 480 under the offscreen context, with
// 1, 8, 64 and 256 real players from the shared data folder on the program's ring, and the
// fitted growth of the frame time with the count; then the same frame lit (Lighting, scene.h)
// with 8 and 64 players, beside the unlit ones; and the model maker's views (player_drawing.h:
// textured, textured with wireframe, wireframe, shaded; then the textured view with the normals,
// and with the bounding boxes) on every player, with 8 and 64 players, the textured view being
// the plain frame they stand beside. Reports the cores the process may use and the
// rasteriser's threads. Last, the frame that reloads a file (live_reload.h): eight of the
// build's sample players (a copy in a scratch folder), one file of the first rewritten in place
// (its body model, its body skin, its weapon's model, its weapon's skin), frames drawn until the
// player holds the new one; each iteration's time is the longest frame of its run, the one that
// reloaded. And the frame of 8 players with the window recorded beside the frame without
// (BM_FrameRecording, its figures as counters). It times the
// window's own RenderFrame, so it makes the window (velkor1.h); the GL state it sets up is the
// scene's (scene.h).
//
//   ninja -C build bench_frame_bench && build/bench/bench_frame_bench
#include "app/recording.h"
#include "app/scene.h"
#include "app/velkor1.h"
#include "bench_world.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "models/q2_player.h"
#include "models/shared_caches.h"
#include "platform/clock.h"
#include "platform/offscreen_gl.h"
#include "platform/process.h"
#include "resources/gl_textures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path PlayersDir() {
    return fs::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players";
}

fs::path SamplePlayersDir() {
    return fs::path(VELKOR_BINARY_DIR) / "players";
}

// One real player of each folder of the data set, in turn.
constexpr const char* Entries[] = {"zarlag/zarlag", "UfoPS/PSuit",  "potator/potator",
                                   "slith/slith",   "vicar/vernon", "barny/pine",
                                   "fulimo/fulimo", "karrot/carrot"};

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

// The main window with Count players of Players, entries taken from Names in turn, on the
// world's context; its frames 16 ms apart, so every run animates the same way.
std::unique_ptr<TGLForm> LoadForm(const fs::path& Players, const std::vector<std::string>& Names,
                                  int Count) {
    TheWorld();
    const fs::path ini =
        fs::temp_directory_path() / ("velkor-frame-bench-" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(ini);
        out << "[Options]\nPath=" << (fs::weakly_canonical(Players) / "").string()
            << "\n[Velkor]\n";
        for (int i = 0; i < Count; ++i)
            out << "p" << i << "=" << Names[static_cast<std::size_t>(i) % Names.size()] << "\n";
    }
    auto form = std::make_unique<TGLForm>();
    BuildFontLists(*form->FontFace(), 32, 110);
    form->IniFileName = ini.string();
    form->LoadRoster();
    std::error_code ec;
    fs::remove(ini, ec);
    static std::uint32_t tick = 0;
    platform::SetTickSource([] { return tick += 16; });
    LastTick = platform::GetTickCount();
    return form;
}

// The frame of state.range(0) players, lit when Lit; each player drawn in View (with its normals
// or its bounding box when asked).
void TimeFrames(benchmark::State& state, bool Lit, TModelView View = TModelView::Textured,
                bool Normals = false, bool Bounds = false) {
    const int count = static_cast<int>(state.range(0));
    std::error_code ec;
    if (!fs::is_directory(PlayersDir(), ec)) {
        state.SkipWithError("../shared/data is absent: no real players to draw");
        return;
    }
    const auto form = LoadForm(PlayersDir(), {std::begin(Entries), std::end(Entries)}, count);
    form->Lighting = Lit;
    for (TPlayerSlot& slot : form->Roster) {
        slot.View = View;
        slot.Normals = Normals;
        slot.Bounds = Bounds;
    }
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
    state.counters["cores"] = platform::UsableCpus();
    state.counters["threads"] = RasteriserThreads();
    form->FormDestroy();
}

void BM_Frame(benchmark::State& state) {
    TimeFrames(state, false);
}

void BM_FrameLit(benchmark::State& state) {
    TimeFrames(state, true);
}

// state.range(1): the view's place in ModelViews, or ModelViewCount for the normals and one more
// for the bounding boxes (both over the textured view).
void BM_FrameView(benchmark::State& state) {
    const auto v = static_cast<std::size_t>(state.range(1));
    const bool normals = v == ModelViewCount, bounds = v == ModelViewCount + 1;
    const TModelView view = v < ModelViewCount ? ModelViews[v] : TModelView::Textured;
    state.SetLabel(normals ? "normals" : bounds ? "bounding box" : ModelViewNames[v]);
    TimeFrames(state, false, view, normals, bounds);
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

// The frame that reloads one file of the first of eight sample players: state.range(0) picks
// the file (0 body model, 1 body skin, 2 weapon model, 3 weapon skin).
void BM_ReloadFrame(benchmark::State& state) {
    std::error_code ec;
    if (!fs::is_directory(SamplePlayersDir(), ec)) {
        state.SkipWithError("build/players is absent: the build writes the sample players there");
        return;
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("velkor-reload-bench-" + std::to_string(getpid()));
    fs::copy(SamplePlayersDir(), scratch, fs::copy_options::recursive);
    const auto form = LoadForm(
        scratch, {"ranger/ranger", "warden/warden", "nomad/nomad", "vanguard/vanguard"}, 8);
    TQ2Player& player = *form->Roster[0].Player;
    TQ2Model& model = state.range(0) < 2 ? player.Body : player.Weapon;
    const bool skin = state.range(0) % 2 == 1;
    const std::string file = skin ? model.SkinName : model.ModelName;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    state.SetLabel(fs::path(file).filename().string());

    double longest = 0;
    long frames = 0;
    for (auto _ : state) {
        const void* before = skin ? static_cast<const void*>(model.Skin.Get()) : model.Model.Get();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        double slowest = 0;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto frameStart = std::chrono::steady_clock::now();
            form->RenderFrame();
            glFinish();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - frameStart;
            slowest = std::max(slowest, took.count());
            ++frames;
            const void* now = skin ? static_cast<const void*>(model.Skin.Get()) : model.Model.Get();
            if (now != before) break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
                state.SkipWithError("no reload within two seconds");
                break;
            }
        }
        state.SetIterationTime(slowest / 1e3);
        longest = std::max(longest, slowest);
    }
    platform::SetTickSource(nullptr);
    state.counters["longest-ms"] = longest;
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
    form->FormDestroy();
    fs::remove_all(scratch, ec);
}

// The frame of 8 real players with the window recorded (Shift+F12, recording.h) beside the same
// frame without, in one run: Pairs pairs of phases of PhaseSeconds each, recording off then on,
// so that a change of the machine's load touches both halves of a pair alike. A phase's figure
// is its mean frame time (wall clock over frames, glFinish standing for the swap: the frames
// that read back count in full); off-ms and
// on-ms are the medians of those, overhead-% the median of the pairs' on / off ratios, and
// spread-% the median change from one phase without recording to the next (what the machine's
// own noise makes of two runs of the same frame). The recording's figures are of the frames it
// took (frames a second recorded, dropped ones), with the cores the whole process kept busy
// (CPU time over wall time) off and on. The recordings go to a scratch folder, removed at the
// end.
void BM_FrameRecording(benchmark::State& state) {
    constexpr int Pairs = 10;
    constexpr double PhaseSeconds = 1.0;
    std::error_code ec;
    if (!fs::is_directory(PlayersDir(), ec)) {
        state.SkipWithError("../shared/data is absent: no real players to draw");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto form = LoadForm(PlayersDir(), {std::begin(Entries), std::end(Entries)}, count);
    const fs::path scratch =
        fs::temp_directory_path() / ("velkor-recording-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> off, on;                  // each phase's median frame time, ms
    double cpuMs[2] = {0, 0}, wallMs[2] = {0, 0}; // the process's, off and on
    double recordedFps = 0, dropped = 0, savedBytes = 0, captureMs = 0, taken = 0;
    for (auto _ : state) {
        for (int phase = 0; phase < 2 * Pairs; ++phase) {
            const bool recording = phase % 2 == 1;
            std::unique_ptr<TRecording> recorder;
            if (recording)
                recorder = std::make_unique<TRecording>(form->ClientWidth, form->ClientHeight,
                                                        scratch.string(), "");
            long frames = 0;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ProcessCpuMilliseconds();
            for (;;) {
                form->RenderFrame();
                if (recorder) {
                    glFinish(); // the frame drawn: what follows is the recording's alone
                    const auto before = std::chrono::steady_clock::now();
                    recorder->Capture(recorder->ElapsedMs());
                    captureMs += std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - before)
                                     .count();
                }
                glFinish();
                ++frames;
                if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count() >= PhaseSeconds)
                    break;
            }
            const double wall =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            cpuMs[recording] += ProcessCpuMilliseconds() - cpuStart;
            wallMs[recording] += wall;
            (recording ? on : off).push_back(wall / static_cast<double>(frames));
            if (recorder) {
                recorder->Stop(recorder->ElapsedMs());
                const TRecording::TResult result = recorder->Result();
                if (result.Path.empty()) {
                    state.SkipWithError(result.Error.c_str());
                    break;
                }
                recordedFps += result.Frames * 1000.0 / result.DurationMs / Pairs;
                taken += static_cast<double>(result.Frames + result.Dropped);
                dropped += static_cast<double>(result.Dropped) / Pairs;
                savedBytes += static_cast<double>(fs::file_size(result.Path, ec)) / Pairs;
            }
        }
    }
    platform::SetTickSource(nullptr);
    if (off.size() == Pairs && on.size() == Pairs) {
        std::vector<double> ratios, spread;
        for (std::size_t i = 0; i < off.size(); ++i) {
            ratios.push_back(on[i] / off[i]);
            if (i > 0) spread.push_back(std::abs(off[i] / off[i - 1] - 1));
        }
        state.counters["off-ms"] = median(off);
        state.counters["on-ms"] = median(on);
        state.counters["overhead-%"] = (median(ratios) - 1) * 100;
        state.counters["spread-%"] = median(spread) * 100;
        state.counters["cores-busy-off"] = cpuMs[0] / wallMs[0];
        state.counters["cores-busy-on"] = cpuMs[1] / wallMs[1];
        state.counters["recorded-fps"] = recordedFps;
        state.counters["capture-ms"] = captureMs / taken;
        state.counters["dropped"] = dropped;
        state.counters["webp-kB"] = savedBytes / 1024;
    }
    state.counters["cores"] = platform::UsableCpus();
    state.counters["threads"] = RasteriserThreads();
    form->FormDestroy();
    fs::remove_all(scratch, ec);
}

BENCHMARK(BM_FrameLit)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameView)
    ->ArgsProduct({{8, 64}, benchmark::CreateDenseRange(0, ModelViewCount + 1, 1)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FrameRecording)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadFrame)
    ->DenseRange(0, 3)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
