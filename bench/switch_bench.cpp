// What the model maker's F2 (next body skin) and F3 (next weapon) add to the frame they are
// pressed in: the key handler of the main window (TGLForm::GLFormKeyDown) on the selected
// player, then glFinish, so that the new skin's upload is counted too, in the offscreen context
// at 640 x 480. Each press loads what it shows through the shared caches; the selected player is
// the only holder of its skins and weapons, so every press reads, decodes and uploads its file
// again (the worst case: a file another player holds would be taken from the cache). Reported:
// the mean (real time) and the slowest press (max-ms), which must stay under 50 ms.
//
// Players: the build's sample players (build/players, ranger selected: two skins; weapon.md2 and
// none), and the real players of ../shared/data when it is there (slith selected: four skins;
// zarlag: three 512 x 256 skins).
//
//   ninja -C build bench_switch_bench && build/bench/bench_switch_bench
#include "app/velkor1.h"
#include "bench_world.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/shared_caches.h"
#include "platform/key_codes.h"
#include "platform/offscreen_gl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

World& TheWorld() {
    static World world;
    return world;
}

struct TRoster {
    fs::path Players;
    std::vector<const char*> Entries;
    int Selected;
};

const TRoster SampleRoster{fs::path(VELKOR_BINARY_DIR) / "players",
                           {"vanguard/vanguard", "ranger/ranger", "nomad/nomad", "warden/warden"},
                           1};
const TRoster RealSlith{fs::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players",
                        {"zarlag/zarlag", "UfoPS/PSuit", "potator/potator", "slith/slith",
                         "vicar/vernon", "barny/pine", "fulimo/fulimo", "karrot/carrot"},
                        3};
const TRoster RealZarlag{RealSlith.Players, RealSlith.Entries, 0};

void BM_Switch(benchmark::State& state, const TRoster& roster, std::uint16_t key) {
    std::error_code ec;
    if (!fs::is_directory(roster.Players, ec)) {
        state.SkipWithError((roster.Players.string() + " is absent").c_str());
        return;
    }
    TheWorld();
    const fs::path ini =
        fs::temp_directory_path() / ("velkor-switch-bench-" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(ini);
        out << "[Options]\nPath=" << (fs::weakly_canonical(roster.Players) / "").string()
            << "\n[Velkor]\n";
        for (std::size_t i = 0; i < roster.Entries.size(); ++i)
            out << "p" << i << "=" << roster.Entries[i] << "\n";
    }
    auto form = std::make_unique<TGLForm>();
    BuildFontLists(*form->FontFace(), 32, 110);
    form->IniFileName = ini.string();
    form->LoadRoster();
    fs::remove(ini, ec);
    form->Current = roster.Selected;
    form->RenderFrame();
    glFinish();

    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::uint16_t k = key;
        form->GLFormKeyDown(k);
        glFinish();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
    }
    state.counters["max-ms"] = slowest;
    state.SetLabel(form->Notice.Text);
    form->FormDestroy();
}

BENCHMARK_CAPTURE(BM_Switch, skin_sample_ranger, SampleRoster, platform::VK_F2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Switch, weapon_sample_ranger, SampleRoster, platform::VK_F3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Switch, skin_real_slith, RealSlith, platform::VK_F2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Switch, skin_real_zarlag, RealZarlag, platform::VK_F2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Switch, weapon_real_zarlag, RealZarlag, platform::VK_F3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
