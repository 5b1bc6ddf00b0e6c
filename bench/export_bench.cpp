// The glTF export of each real player against loading it: Load is what every command does
// first (body and weapon through TModelInstance, body and weapon skins through the picture
// loader); Export is that load, the skins encoded as PNG and the .glb made in memory (what
// velkor-tool export does before it writes the file). Export/Load is the export's cost in loads;
// EncodeSkins and Geometry are its two parts apart.
// Without ../shared/data the benchmarks are not registered and a message says so.
#include "models/file_formats.h"
#include "models/gltf_export.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "platform/png_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct TPlayer {
    std::string Name, Body, BodySkin, Weapon, WeaponSkin;
};

std::vector<TPlayer> RealPlayers() {
    std::vector<TPlayer> out;
    const fs::path players = fs::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players";
    std::error_code ec;
    if (!fs::is_directory(players, ec)) return out;
    for (const std::string& folder : ModelFolders(players.string())) {
        TPlayer p;
        p.Name = fs::path(folder).filename().string();
        p.Body = platform::ResolveFileName(JoinFileName(folder, BodyModelFile));
        p.BodySkin = JoinFileName(folder, SkinFiles(folder).at(0));
        p.Weapon = platform::ResolveFileName(JoinFileName(folder, WeaponModelFile));
        p.WeaponSkin = platform::ResolveFileName(JoinFileName(folder, WeaponSkinFile));
        out.push_back(p);
    }
    return out;
}

struct TLoaded {
    TModelInstance Body, Weapon;
    platform::TBitmap BodySkin, WeaponSkin;
    explicit TLoaded(const TPlayer& p) : Body(nullptr, p.Body), Weapon(nullptr, p.Weapon) {
        platform::LoadPicture(p.BodySkin, BodySkin);
        platform::LoadPicture(p.WeaponSkin, WeaponSkin);
    }
};

// As velkor-tool export encodes its skins.
std::vector<std::uint8_t> PNG(const platform::TBitmap& picture) {
    return GltfSkinPNG("skin", picture);
}

void Load(benchmark::State& state, const TPlayer* p) {
    for (auto _ : state) {
        const TLoaded loaded(*p);
        benchmark::DoNotOptimize(loaded.Body.FrameData.data());
    }
}

void Export(benchmark::State& state, const TPlayer* p) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const TLoaded loaded(*p);
        const TGltfPart body{"tris.md2", &loaded.Body, PNG(loaded.BodySkin)};
        const TGltfPart weapon{"weapon.md2", &loaded.Weapon, PNG(loaded.WeaponSkin)};
        const TGlbFile glb = ExportGlb(body, weapon, TGltfOptions{});
        bytes = glb.Size();
        benchmark::DoNotOptimize(glb.Bin.data());
    }
    state.counters["glb_bytes"] = static_cast<double>(bytes);
}

// The export's two parts apart, each from the loaded player: the skins' PNGs, and the .glb
// without skins (its morph targets and animations).
void EncodeSkins(benchmark::State& state, const TPlayer* p) {
    const TLoaded loaded(*p);
    for (auto _ : state) {
        const std::vector<std::uint8_t> a = PNG(loaded.BodySkin), b = PNG(loaded.WeaponSkin);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}

void Geometry(benchmark::State& state, const TPlayer* p) {
    const TLoaded loaded(*p);
    for (auto _ : state) {
        const TGlbFile glb =
            ExportGlb({"tris.md2", &loaded.Body, {}}, {"weapon.md2", &loaded.Weapon, {}}, {});
        benchmark::DoNotOptimize(glb.Bin.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    RegisterFileFormats();
    static const std::vector<TPlayer> players = RealPlayers();
    if (players.empty())
        std::printf("../shared/data/players is absent: no export benchmark registered\n");
    for (const TPlayer& p : players) {
        benchmark::RegisterBenchmark(("Load/" + p.Name).c_str(), Load, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Export/" + p.Name).c_str(), Export, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("EncodeSkins/" + p.Name).c_str(), EncodeSkins, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Geometry/" + p.Name).c_str(), Geometry, &p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
