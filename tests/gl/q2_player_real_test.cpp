// The real community players of the shared data folder, played through and drawn; the play-through
// runs on the build's own sample players too, so that it runs without the shared data.
#include "models/q2_player.h"

#include "gl/gl_binding.h"
#include "models/file_formats.h"
#include "models/player_drawing.h"
#include "platform/random.h"
#include "support/model_fixtures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

using testing_support::PlayerEntry;
using testing_support::RealPlayers;
using testing_support::SamplePlayers;

// The twenty standard Quake II player animations, written out here and not read from the
// program's table (models/q2_player.h), so that a wrong row there fails: the frames of each as
// the game's player models have them (m_player.h of the game source), and what follows each
// when it runs out, as row numbers of this list (20: halted on the last frame). Row i is
// animation number i.
struct TExpectedAnimation {
    const char* Name;
    int First, Last, Next;
};
constexpr int kHalted = 20;
// clang-format off
constexpr TExpectedAnimation kStandardAnimations[] = {
    {"stand",       0,  39,  0},
    {"run",        40,  45,  1},
    {"attack",     46,  53,  0},
    {"pain1",      54,  57,  0},
    {"pain2",      58,  61,  0},
    {"pain3",      62,  65,  0},
    {"jump",       66,  71,  0},
    {"flip",       72,  83,  0},
    {"salute",     84,  94,  0},
    {"taunt",      95, 111,  0},
    {"wave",      112, 122,  0},
    {"point",     123, 134,  0},
    {"crstand",   135, 153, 12},
    {"crwalk",    154, 159, 13},
    {"crattack",  160, 168, 12},
    {"crpain",    169, 172, 12},
    {"crdeath",   173, 177, kHalted},
    {"death1",    178, 183, kHalted},
    {"death2",    184, 189, kHalted},
    {"death3",    190, 197, kHalted},
};
// clang-format on
static_assert(std::size(kStandardAnimations) == kHalted);

class RealPlayerTest : public model_fixtures::ModelGLTest {
protected:
    RealPlayerTest() : ModelGLTest(128, 128) {}
    void SetUp() override {
        ModelGLTest::SetUp();
        RegisterFileFormats();
        platform::SetRandomSource([](int) { return 99; }); // no gestures: stand stays stand
    }
    void TearDown() override {
        platform::SetRandomSource(nullptr);
        UnregisterFileFormats();
        ModelGLTest::TearDown();
    }
    static void Name(TQ2Player& p, const std::filesystem::path& players, const PlayerEntry& r) {
        const std::string dir = (players / r.Folder).string() + "/";
        p.Body.SetModel(dir + "tris.md2");
        p.Body.SetSkin(dir + r.Skin + ".pcx");
        p.Weapon.SetModel(dir + "weapon.md2");
        p.Weapon.SetSkin(dir + "weapon.pcx");
    }
    // Every animation, started in turn on each player, shows its frames from first to last, one
    // every 180 ms, then hands over to the animation that follows it.
    template <std::size_t N>
    void PlayEveryAnimation(const std::filesystem::path& players, const PlayerEntry (&list)[N]);
    // Pixels that are not the black background after drawing `model` seen along +y, then
    // along -y (so culling cannot hide a flat model).
    int DrawnPixels(const TQ2Model& model, int frame) {
        int drawn = 0;
        for (float turn : {0.0f, 180.0f}) {
            glViewport(0, 0, W, H);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-64, 64, -64, 64, -200, 200);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glRotatef(-90, 1, 0, 0);
            glRotatef(turn, 0, 0, 1);
            glEnable(GL_CULL_FACE);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            model.Draw(frame);
            const auto px = ReadPixels();
            for (std::size_t i = 0; i < px.size(); i += 4)
                drawn += (px[i] | px[i + 1] | px[i + 2]) != 0;
        }
        return drawn;
    }
};

template <std::size_t N>
void RealPlayerTest::PlayEveryAnimation(const std::filesystem::path& players,
                                        const PlayerEntry (&list)[N]) {
    for (const PlayerEntry& r : list) {
        SCOPED_TRACE(std::string(r.Folder) + "/" + r.Skin);
        TQ2Player p;
        Name(p, players, r);
        ASSERT_NO_THROW(p.Load());
        int ends = 0;
        p.OnAnimationEnd = [&](TQ2Player*) { ++ends; };
        for (int a = 0; a < kHalted; ++a) {
            const TExpectedAnimation& want = kStandardAnimations[a];
            SCOPED_TRACE("animation " + std::to_string(a) + " (" + want.Name + ")");
            EXPECT_EQ(AnimationNamed(want.Name), a);
            p.SetAnimation(static_cast<std::uint8_t>(a));
            ASSERT_EQ(p.Animation, a);
            EXPECT_EQ(p.Frame, want.First) << "not started at its first frame";
            EXPECT_EQ(p.EndFrame, want.Last);
            // Whatever the previous animation left of its step, this one lasts its frame
            // count in 180 ms steps, give or take the step in progress.
            const int frames = want.Last + 1 - want.First;
            ends = 0;
            int calls = 0, lowest = p.Frame, highest = p.Frame;
            while (ends == 0 && calls < 4 * frames + 8) {
                p.Animate(45);
                ++calls;
                if (ends == 0) {
                    ASSERT_EQ(p.Animation, a);
                    ASSERT_GE(p.Frame, want.First);
                    ASSERT_LE(p.Frame, want.Last);
                    lowest = std::min(lowest, p.Frame);
                    highest = std::max(highest, p.Frame);
                }
                if (calls % 8 == 0) DrawPlayer(p);
            }
            EXPECT_EQ(ends, 1);
            EXPECT_EQ(lowest, want.First);
            EXPECT_EQ(highest, want.Last) << "ended before its last frame";
            EXPECT_GE(calls, 4 * (frames - 1));
            EXPECT_LE(calls, 4 * frames + 4);
            EXPECT_EQ(p.Animation, want.Next) << "the wrong animation follows";
            if (want.Next == kHalted) {
                EXPECT_EQ(p.Frame, want.Last) << "not halted on the last frame";
            } else {
                EXPECT_EQ(p.Frame, kStandardAnimations[want.Next].First);
            }
            for (const TQ2Model* m : {&p.Body, &p.Weapon})
                for (const TVector3& v : m->Vertices)
                    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

TEST_F(RealPlayerTest, EveryAnimationPlaysThroughOnEveryPlayer) {
    VELKOR_REQUIRE_SHARED_DATA();
    PlayEveryAnimation(testing_support::SharedDataDir() / "players", RealPlayers);
}

// The same on the build's own players, which have every frame of the standard animations.
TEST_F(RealPlayerTest, EveryAnimationPlaysThroughOnEverySamplePlayer) {
    const std::filesystem::path players = testing_support::SamplePlayersDir();
    if (players.empty()) GTEST_SKIP() << "build/players/ is absent: the build writes it";
    PlayEveryAnimation(players, SamplePlayers);
}

TEST_F(RealPlayerTest, EveryRealModelDraws) {
    VELKOR_REQUIRE_SHARED_DATA();
    for (const PlayerEntry& r : RealPlayers) {
        SCOPED_TRACE(r.Folder);
        TQ2Player p;
        Name(p, testing_support::SharedDataDir() / "players", r);
        ASSERT_NO_THROW(p.Load());
        p.Animate(180 + 90); // half way from frame 0 to frame 1
        EXPECT_GT(DrawnPixels(p.Body, p.Frame), 200);
        EXPECT_GT(DrawnPixels(p.Weapon, p.Frame), 0);
        // Past the weapon's frames only the body draws.
        if (p.Weapon.FrameCount() == 173) {
            EXPECT_EQ(DrawnPixels(p.Weapon, 180), 0);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

} // namespace
