// Animation cost on a real player (zarlag from the shared data folder): Animate, which blends
// both models every call, for 1, 64 and 1024 players, in vertices blended per second, beside a
// memcpy of the same bytes. Also the cost of one textured pass of that body as the model sends
// it (gathered corners, one glDrawArrays), beside the same triangles sent element by element
// inside glBegin/glEnd.
#include "models/file_formats.h"
#include "models/q2_player.h"
#include "models/shared_caches.h"

#include "gl/gl_binding.h"
#include "platform/offscreen_gl.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

std::filesystem::path PlayerDir() {
    return std::filesystem::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data" / "players" /
           "zarlag";
}

// The context and caches, made once for the whole run.
struct World {
    World() : Context(64, 64) { RegisterFileFormats(); }
    platform::TOffscreenGL Context;
    TSharedCaches Caches;
};

World& TheWorld() {
    static World world;
    return world;
}

std::vector<std::unique_ptr<TQ2Player>> MakePlayers(int n) {
    TheWorld();
    const std::string dir = PlayerDir().string() + "/";
    std::vector<std::unique_ptr<TQ2Player>> players;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<TQ2Player>();
        p->Body.SetModel(dir + "tris.md2");
        p->Body.SetSkin(dir + "zarlag.pcx");
        p->Weapon.SetModel(dir + "weapon.md2");
        p->Weapon.SetSkin(dir + "weapon.pcx");
        p->Load();
        p->SetAnimation(AnimRun);
        p->Animate(i * 7); // spread the players over the step
        players.push_back(std::move(p));
    }
    return players;
}

std::size_t VerticesPerPlayer(const TQ2Player& p) {
    return p.Body.Vertices.size() + p.Weapon.Vertices.size();
}

void BM_Animate(benchmark::State& state) {
    if (!std::filesystem::exists(PlayerDir())) {
        state.SkipWithError("../shared/data is absent: no real model to animate");
        return;
    }
    auto players = MakePlayers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (auto& p : players)
            p->Animate(17); // about 60 frames per second
        benchmark::DoNotOptimize(players.front()->Body.Vertices.data());
        benchmark::ClobberMemory();
    }
    const auto vertices = static_cast<std::int64_t>(VerticesPerPlayer(*players.front()));
    state.SetItemsProcessed(state.iterations() * state.range(0) * vertices);
    state.SetBytesProcessed(state.iterations() * state.range(0) * vertices *
                            static_cast<std::int64_t>(sizeof(TVector3)));
    state.counters["vertices/player"] = static_cast<double>(vertices);
}
BENCHMARK(BM_Animate)->Arg(1)->Arg(64)->Arg(1024);

// The bytes Animate writes (the blended poses), copied with memcpy.
void BM_MemcpySameBytes(benchmark::State& state) {
    if (!std::filesystem::exists(PlayerDir())) {
        state.SkipWithError("../shared/data is absent: no real model to size the copy");
        return;
    }
    const auto vertices = static_cast<std::int64_t>(VerticesPerPlayer(*MakePlayers(1).front()));
    const std::size_t bytes =
        static_cast<std::size_t>(state.range(0) * vertices) * sizeof(TVector3);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * vertices);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(1)->Arg(64)->Arg(1024);

void SetUpView() {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-64, 64, -64, 64, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    glEnable(GL_CULL_FACE);
}

// The textured pass of the model: corners gathered in sending order, one glDrawArrays.
void BM_DrawGathered(benchmark::State& state) {
    if (!std::filesystem::exists(PlayerDir())) {
        state.SkipWithError("../shared/data is absent: no real model to draw");
        return;
    }
    auto players = MakePlayers(1);
    TQ2Model& body = players.front()->Body;
    SetUpView();
    for (auto _ : state) {
        body.Draw(players.front()->Frame);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * body.Model->TriangleCount);
}
BENCHMARK(BM_DrawGathered);

// The same triangles in the same order and winding, sent corner by corner: a texture coordinate
// and a glArrayElement each, inside glBegin(GL_TRIANGLES).
void BM_DrawByElement(benchmark::State& state) {
    if (!std::filesystem::exists(PlayerDir())) {
        state.SkipWithError("../shared/data is absent: no real model to draw");
        return;
    }
    auto players = MakePlayers(1);
    TQ2Model& body = players.front()->Body;
    const int triangles = body.Model->TriangleCount;
    SetUpView();
    for (auto _ : state) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, body.Skin->Texture.Name());
        glColor3f(1, 1, 1);
        glVertexPointer(3, GL_FLOAT, sizeof(TVector3), body.Vertices.data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < triangles; ++i) {
            const TModelTriangle& t = body.Model->Triangle(i);
            for (int k = 2; k >= 0; --k) {
                glTexCoord2fv(&body.TexCoords[static_cast<std::size_t>(t.TexCoord[k])].s);
                glArrayElement(t.Vertex[k]);
            }
        }
        glEnd();
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_DrawByElement);

} // namespace

BENCHMARK_MAIN();
