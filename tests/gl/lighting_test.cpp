// Lighting of the players' textured pass: the grey a vertex's normal gives under the light (the
// normals decoded from the frames and blended between them like the positions), and the main
// window's frame of the sample players lit and unlit: one side darker than the other, nothing but
// the figures changed, and the unlit look back pixel for pixel once lighting is off again.
#include "gl/gl_binding.h"
#include "model_fixtures.h"
#include "models/md2_normals.h"
#include "models/q2_model.h"
#include "models/q2_player.h"
#include "platform/key_codes.h"
#include "support/game_fixture.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

using namespace model_fixtures;
namespace fs = std::filesystem;

// Table numbers of a few normals.
constexpr std::uint8_t Up = 5, Down = 84, PlusX = 52;
static_assert(MD2Normals[Up].z == 1 && MD2Normals[Down].z == -1 && MD2Normals[PlusX].x == 1);

class LitModel : public ModelGLTest {
protected:
    // One clockwise triangle over pixels 4..40, white (or, not Skinned, without a skin), two
    // frames in the same place whose vertices have the normals First and Second; drawn at
    // Fraction from frame 0 to frame 1.
    std::uint32_t Grey(std::uint8_t First, std::uint8_t Second, float Fraction,
                       const TModelLight* Light, bool Skinned = true) {
        TMD2Description d =
            FixedModel(2, {{{{4, 4, 9}, {4, 40, 9}, {40, 4, 9}}, {{0, 0}, {0, 0}, {0, 0}}}}, 4, 4);
        for (auto& v : d.Frames[0].Vertices)
            v[3] = First;
        for (auto& v : d.Frames[1].Vertices)
            v[3] = Second;
        TQ2Model model;
        model.SetModel(WriteModel("lit.md2", d));
        if (Skinned) model.SetSkin(WriteSkin("white.skn", PlainSkin(0xFFFFFF)));
        model.Load();
        model.CopyFrame(0, 0);
        model.CopyFrame(1, 1);
        model.Interpolate(0, 1, Fraction);
        UsePixelView();
        TShadowTint tint;
        model.Draw(0, tint, Light);
        float colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f) << "the colour is white again";
        return ReadPixel(12, 12) >> 8;
    }
};

TEST_F(LitModel, EachVertexTakesTheGreyOfItsBlendedNormalUnderTheLight) {
    struct Case {
        const char* what;
        std::uint8_t first, second;
        float fraction;
        TVector3 towards;
        int grey; // 0..255; ambient 0.4 is 102
    };
    const Case cases[] = {
        {"facing the light", Up, Up, 0, {0, 0, 1}, 255},
        {"facing away: the ambient floor", Up, Up, 0, {0, 0, -1}, 102},
        {"edge on", Up, Up, 0, {1, 0, 0}, 102},
        {"the second frame at fraction 1", Up, PlusX, 1, {1, 0, 0}, 255},
        {"half way between two normals a right angle apart", Up, PlusX, 0.5f, {1, 0, 0}, 210},
        {"half way between opposite normals: no direction, the floor",
         Up,
         Down,
         0.5f,
         {0, 0, 1},
         102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TModelLight light{c.towards, 0.4f};
        const std::uint32_t rgb = Grey(c.first, c.second, c.fraction, &light);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((rgb >> shift) & 0xFF), c.grey, 1) << std::hex << rgb;
    }
    EXPECT_EQ(Grey(Down, Down, 0, nullptr), 0xFFFFFFu) << "unlit: the skin as it is";
}

// A model without a skin is always lit: UntexturedColour times the grey of its normals, under
// the light given or else UntexturedLight, so that its form shows.
TEST_F(LitModel, AModelWithoutASkinIsLitInANeutralGrey) {
    const TModelLight overhead{{0, 0, 1}, 0.4f}, below{{0, 0, -1}, 0.4f};
    const struct {
        const char* what;
        const TModelLight* light;
        int grey;
    } cases[] = {
        {"facing the light", &overhead, 191},    // 255 x 0.75
        {"facing away", &below, 77},             // 102 x 0.75
        {"under UntexturedLight", nullptr, 153}, // 0.4 + 0.6 x 2/3 of 255, x 0.75
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t rgb = Grey(Up, Up, 0, c.light, false);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((rgb >> shift) & 0xFF), c.grey, 1) << std::hex << rgb;
    }
}

// One of the sample players the build writes, alone on the ring, held at one moment.
class LitScene : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        if (!fs::is_directory(Players))
            GTEST_SKIP() << Players << " is absent: the build writes the sample players there";
        Form->IniFileName =
            testing_support::WriteRosterIni(*Dir, (Players / "").string(), {"ranger/ranger"});
        Form->LoadRoster();
        Form->Timer.reset();
        Form->Fps = 60;
        Advance(500); // into the stand loop, away from the collapsed first pose
    }
    // The frame at the current tick (no time passes, so the pose stays), RGBA bottom row first.
    std::vector<std::uint8_t> Frame() {
        Form->RenderFrame();
        return ReadPixels();
    }
    void F9() {
        std::uint16_t key = platform::VK_F9;
        Form->GLFormKeyDown(key);
        Form->GLFormKeyUp(key);
    }
    const fs::path Players = fs::path(VELKOR_BINARY_DIR) / "players";
};

TEST_F(LitScene, TheLightDarkensTheFiguresLeftSideAndF9BringsBackTheUnlitPixels) {
    ASSERT_FALSE(Form->Lighting) << "off unless the roster file asks for it";
    const std::vector<std::uint8_t> unlit = Frame();
    F9();
    ASSERT_TRUE(Form->Lighting);
    const std::vector<std::uint8_t> lit = Frame();
    F9();
    EXPECT_TRUE(Frame() == unlit) << "lighting off again: the unlit frame pixel for pixel";

    // Red and green come from the skins alone (the fog and the shadows have none), so their sum
    // lit over unlit is the shade the light gave the pixel. The selected player stands in the
    // middle of the picture, seen from behind, the light on its right; its name tag, below its
    // waist, is not lit and left out.
    double sum[2] = {0, 0};
    long count[2] = {0, 0}, changedElsewhere = 0;
    double darkest = 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
            const int before = unlit[i] + unlit[i + 1], after = lit[i] + lit[i + 1];
            const bool same = std::equal(&unlit[i], &unlit[i + 4], &lit[i]);
            if (before == 0) {
                changedElsewhere += !same; // ground, fog, shadows, the radar's blue
                continue;
            }
            if (before < 60 || x < 220 || x >= 420 || y < 145 || y >= 300) continue;
            const double shade = static_cast<double>(after) / before;
            sum[x >= 320] += shade;
            ++count[x >= 320];
            darkest = std::min(darkest, shade);
        }
    EXPECT_EQ(changedElsewhere, 0) << "only the figures are lit";
    ASSERT_GT(count[0], 200);
    ASSERT_GT(count[1], 200);
    const double left = sum[0] / count[0], right = sum[1] / count[1];
    EXPECT_GT(right, left + 0.08) << "left " << left << ", right " << right;
    EXPECT_GE(darkest, SceneAmbient - 0.05) << "no side is black";
    for (int y = H - 16; y < H; ++y) // the status line, the top rows
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
            ASSERT_TRUE(std::equal(&unlit[i], &unlit[i + 4], &lit[i])) << x << ", " << y;
        }
}

TEST_F(LitScene, TheRosterFileTurnsLightingOnOnlyWithOne) {
    for (const auto& [line, on] :
         {std::pair{"", false}, std::pair{"Lighting=0\n", false},
          std::pair{"Lighting=yes\n", false}, std::pair{"Lighting=1\n", true}}) {
        SCOPED_TRACE(line);
        Form = std::make_unique<TGLForm>();
        Form->IniFileName =
            testing_support::WriteRosterIni(*Dir, (Players / "").string(), {"ranger/ranger"}, line);
        Form->LoadRoster();
        EXPECT_EQ(Form->Lighting, on);
    }
}

} // namespace
