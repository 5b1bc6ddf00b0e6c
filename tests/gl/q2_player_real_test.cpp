// The real community players of the shared data folder, played through and drawn.
#include "models/q2_player.h"

#include "gl/gl_binding.h"
#include "support/model_fixtures.h"
#include "models/file_formats.h"
#include "platform/random.h"

#include <cmath>
#include <string>

namespace {

using testing_support::RealPlayer;
using testing_support::RealPlayers;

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
    static void Name(TQ2Player& p, const RealPlayer& r) {
        const std::string dir =
            (testing_support::SharedDataDir() / "players" / r.Folder).string() + "/";
        p.Body.SetModel(dir + "tris.md2");
        p.Body.SetSkin(dir + r.Skin + ".pcx");
        p.Weapon.SetModel(dir + "weapon.md2");
        p.Weapon.SetSkin(dir + "weapon.pcx");
    }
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

TEST_F(RealPlayerTest, EveryAnimationPlaysThroughOnEveryPlayer) {
    VELKOR_REQUIRE_SHARED_DATA();
    for (const RealPlayer& r : RealPlayers) {
        SCOPED_TRACE(r.Folder);
        TQ2Player p;
        Name(p, r);
        ASSERT_NO_THROW(p.Load());
        int ends = 0;
        p.OnAnimationEnd = [&](TQ2Player*) { ++ends; };
        for (int a = 0; a < AnimHalted; ++a) {
            SCOPED_TRACE("animation " + std::to_string(a));
            p.SetAnimation(static_cast<std::uint8_t>(a));
            ASSERT_EQ(p.Animation, a);
            // Whatever the previous animation left of its step, this one lasts its frame
            // count in 180 ms steps, give or take the step in progress.
            const int frames = AnimFrames[a + 1] - AnimFrames[a];
            ends = 0;
            int calls = 0;
            while (ends == 0 && calls < 4 * frames + 8) {
                p.Animate(45);
                ++calls;
                if (ends == 0) {
                    ASSERT_EQ(p.Animation, a);
                    ASSERT_GE(p.Frame, AnimFrames[a]);
                    ASSERT_LE(p.Frame, AnimFrames[a + 1] - 1);
                }
                if (calls % 8 == 0) p.Draw();
            }
            EXPECT_EQ(ends, 1);
            EXPECT_GE(calls, 4 * (frames - 1));
            EXPECT_LE(calls, 4 * frames + 4);
            EXPECT_EQ(p.Animation, NextAnimation[a]);
            for (const TQ2Model* m : {&p.Body, &p.Weapon})
                for (const TVector3& v : m->Vertices)
                    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

TEST_F(RealPlayerTest, EveryRealModelDraws) {
    VELKOR_REQUIRE_SHARED_DATA();
    for (const RealPlayer& r : RealPlayers) {
        SCOPED_TRACE(r.Folder);
        TQ2Player p;
        Name(p, r);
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
