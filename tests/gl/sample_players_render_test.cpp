// The generated sample players drawn the way the demo draws them (TQ2Model, back faces culled,
// counter-clockwise front faces), read back and measured: an upright figure of a person's
// size and build, crouching lower, lying down after the deaths, and culling that removes only
// hidden faces. Set VELKOR_RENDER_DUMP to a folder to get the pictures as PNG files.
#include "models/file_formats.h"
#include "models/q2_model.h"
#include "models/shared_caches.h"

#include "gl/gl_binding.h"
#include "platform/png_writer.h"
#include "resources/gl_textures.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Generator = VELKOR_BINARY_DIR "/make-sample-players";
constexpr int Size = 256;
constexpr float HalfView = 40; // model units from the centre to each edge: 3.2 pixels a unit

struct TSilhouette {
    int Pixels = 0, Colours = 0;
    int Left = Size, Right = -1, Bottom = Size, Top = -1; // inclusive pixel bounds
    float Width() const { return (Right - Left + 1) * 2 * HalfView / Size; }
    float Height() const { return (Top - Bottom + 1) * 2 * HalfView / Size; }
};

class SamplePlayersRender : public testing_support::GLTest {
protected:
    SamplePlayersRender() : GLTest(Size, Size) {}
    static void SetUpTestSuite() {
        Out = new testing_support::TempDir;
        if (fs::exists(Generator)) {
            Status = testing_support::RunToEnd(Generator, {Out->Path().string()}).Status;
        }
    }
    static void TearDownTestSuite() {
        delete Out;
        Out = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Generator)) << Generator << " is not built";
        ASSERT_EQ(Status, 0) << "the generator failed";
        GLTest::SetUp();
        RegisterFileFormats();
        Caches = std::make_unique<TSharedCaches>();
    }
    void TearDown() override {
        Body.reset();
        Weapon.reset();
        Caches.reset();
        UnregisterFileFormats();
        GLTest::TearDown();
    }

    void LoadPlayer(const std::string& name) {
        const std::string dir = (Out->Path() / "players" / name).string() + "/";
        Body = std::make_unique<TQ2Model>();
        Body->SetModel(dir + "tris.md2");
        Body->SetSkin(dir + name + ".pcx");
        Body->Load();
        Weapon = std::make_unique<TQ2Model>();
        Weapon->SetModel(dir + "weapon.md2");
        Weapon->SetSkin(dir + "weapon.pcx");
        Weapon->Load();
    }

    // Draws frame `frame` of both models, turned by `turn` degrees about z, seen from -y
    // (turn 0: the side view, the figure facing right) with an orthographic view of
    // 2 x HalfView units square centred on the origin.
    void DrawFrame(int frame, float turn, bool cull) {
        for (TQ2Model* m : {Body.get(), Weapon.get()}) {
            m->CopyFrame(0, frame);
            m->Interpolate(0, 0, 0);
        }
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-HalfView, HalfView, -HalfView, HalfView, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(-90, 1, 0, 0); // z up on the screen, looking along +y
        glRotatef(turn, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        if (cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        Body->Draw(frame);
        Weapon->Draw(frame);
        glFinish();
    }

    TSilhouette Measure(const std::vector<std::uint8_t>& px) const {
        TSilhouette s;
        std::set<std::uint32_t> colours;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + x) * 4];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                ++s.Pixels;
                colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
                s.Left = std::min(s.Left, x), s.Right = std::max(s.Right, x);
                s.Bottom = std::min(s.Bottom, y), s.Top = std::max(s.Top, y);
            }
        s.Colours = static_cast<int>(colours.size());
        return s;
    }

    void Dump(const std::string& name, const std::vector<std::uint8_t>& px) const {
        const char* dir = std::getenv("VELKOR_RENDER_DUMP");
        if (!dir) return;
        platform::SavePNG((fs::path(dir) / (name + ".png")).string(), W, H,
                          px.data() + static_cast<std::size_t>(H - 1) * W * 4, -W * 4, 4, true);
    }

    std::unique_ptr<TSharedCaches> Caches;
    std::unique_ptr<TQ2Model> Body, Weapon;
    static testing_support::TempDir* Out;
    static int Status;
};

testing_support::TempDir* SamplePlayersRender::Out = nullptr;
int SamplePlayersRender::Status = -1;

const char* const Players[] = {"ranger", "vanguard", "nomad", "warden"};

TEST_F(SamplePlayersRender, StandingFigureIsUprightAndOfAPersonsSize) {
    for (const char* name : Players) {
        SCOPED_TRACE(name);
        LoadPlayer(name);
        struct TView {
            const char* Name;
            float Turn, MinRatio; // the gun held out in front makes the side view wider
        };
        for (const TView& v : {TView{"side", 0, 1.6f}, TView{"front", -90, 2.2f}}) {
            DrawFrame(0, v.Turn, true);
            const std::vector<std::uint8_t> px = ReadPixels();
            Dump(std::string(name) + "-" + v.Name, px);
            const TSilhouette s = Measure(px);
            EXPECT_NEAR(s.Height(), 54, 2.5) << "feet at -24, head top at +30";
            EXPECT_GT(s.Height() / s.Width(), v.MinRatio) << v.Name << ": not an upright figure";
            EXPECT_LT(s.Height() / s.Width(), 5.0) << "a stick, not a body";
            EXPECT_NEAR((s.Bottom + 0.5f) * 2 * HalfView / Size - HalfView, -24, 1.0)
                << "the feet are not on the shadow plane";
            EXPECT_GT(s.Colours, 40) << "the skin does not show";
        }
        Body.reset();
        Weapon.reset();
    }
}

// Poses seen from the side: how tall and how long the figure is.
TEST_F(SamplePlayersRender, PosesKeepTheirShapeOnScreen) {
    struct TCase {
        const char* What;
        int Frame;
        float MinRatio, MaxRatio; // height / width of the silhouette
        float MinHeight, MaxHeight;
    };
    const TCase cases[] = {{"crstand", 140, 1.0f, 2.6f, 30, 46},
                           {"run", 42, 0.9f, 2.5f, 46, 58},
                           {"jump top", 69, 0.8f, 3.0f, 40, 66},
                           {"death1 end", 183, 0.0f, 0.6f, 4, 24},
                           {"death2 end", 189, 0.0f, 0.6f, 4, 24}};
    LoadPlayer("ranger");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        DrawFrame(c.Frame, 0, true);
        const std::vector<std::uint8_t> px = ReadPixels();
        Dump(std::string("ranger-") + c.What, px);
        const TSilhouette s = Measure(px);
        ASSERT_GT(s.Pixels, 200);
        EXPECT_GE(s.Height() / s.Width(), c.MinRatio);
        EXPECT_LE(s.Height() / s.Width(), c.MaxRatio);
        EXPECT_GE(s.Height(), c.MinHeight);
        EXPECT_LE(s.Height(), c.MaxHeight);
    }
}

// With the demo's culling only faces turned away are dropped: the culled picture is the one the
// depth test alone gives. Faces wound the wrong way would show the figure's inside instead.
TEST_F(SamplePlayersRender, CullingDropsOnlyHiddenFaces) {
    for (const char* name : Players) {
        SCOPED_TRACE(name);
        LoadPlayer(name);
        for (int frame : {0, 50, 140}) {
            DrawFrame(frame, 30, false);
            const std::vector<std::uint8_t> all = ReadPixels();
            DrawFrame(frame, 30, true);
            const std::vector<std::uint8_t> culled = ReadPixels();
            int drawn = 0, differ = 0;
            for (std::size_t i = 0; i < all.size(); i += 4) {
                const bool a = all[i] || all[i + 1] || all[i + 2];
                drawn += a;
                differ += all[i] != culled[i] || all[i + 1] != culled[i + 1] ||
                          all[i + 2] != culled[i + 2];
            }
            ASSERT_GT(drawn, 500);
            EXPECT_LT(differ, drawn / 50) << "frame " << frame;
        }
        Body.reset();
        Weapon.reset();
    }
}

} // namespace
