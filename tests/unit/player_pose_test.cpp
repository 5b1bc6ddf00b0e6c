// A player posed and animated without any GL context or font: its vertices read straight from
// the models' arrays, as the exporter and the still and animated pictures read them.
#include "models/player_pose.h"

#include "models/md2_writer.h"
#include "models/shared_caches.h"
#include "platform/gl_current.h"
#include "platform/random.h"
#include "support/model_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using model_fixtures::CountingModel;

namespace {

// A pose whose body (Frames frames) and weapon (173 frames) have no skin, so that loading them
// needs no GL context: vertex j of frame f has x = f + 1 (CountingModel), so a blended x tells
// the frames, and the weapon's z is 1.
class PoseTest : public ::testing::Test {
protected:
    void Load(int BodyFrames) {
        ASSERT_FALSE(platform::HasCurrentGLContext());
        Pose.Body.SetModel(Dir.Write("body.md2", WriteMD2(CountingModel(BodyFrames, 0))));
        Pose.Weapon.SetModel(Dir.Write("weapon.md2", WriteMD2(CountingModel(173, 1))));
        Pose.Body.Load();
        Pose.Weapon.Load();
        Pose.Start();
    }
    void SetUp() override {
        platform::SetRandomSource([](int) { return 99; }); // no idle gesture
    }
    void TearDown() override { platform::SetRandomSource(nullptr); }
    float BodyX() const { return Pose.Body.Vertices.at(0).x; }
    float WeaponX() const { return Pose.Weapon.Vertices.at(0).x; }

    testing_support::TempDir Dir;
    TSharedCaches Caches;
    TPlayerPose Pose;
};

TEST_F(PoseTest, AnimationPosesBodyAndWeaponIntoTheirVertices) {
    Load(198);
    ASSERT_EQ(Pose.Body.Vertices.size(), 3u);
    struct Step {
        const char* What;
        void (*Act)(TPlayerPose&);
        int Frame;
        float BodyX, WeaponX;
    } steps[] = {
        {"a step: frame 0 to 1 at 0", [](TPlayerPose& p) { p.Animate(180); }, 1, 1, 1},
        {"half a step on", [](TPlayerPose& p) { p.Animate(90); }, 1, 1.5f, 1.5f},
        {"run blends on from there to its first frame",
         [](TPlayerPose& p) { p.SetAnimation(AnimRun); }, 40, 21, 21},
        {"run wraps within its frames, the blend at the frame before",
         [](TPlayerPose& p) { p.Animate(90 + 6 * 180); }, 41, 41, 41},
        {"a held frame, exactly", [](TPlayerPose& p) { p.HoldFrame(100); }, 100, 101, 101},
        {"death3 blends on towards its first frame",
         [](TPlayerPose& p) { p.SetAnimation(AnimDeath3); }, 190, 101, 101},
        {"a step and a half into it; the weapon keeps the last frame it has",
         [](TPlayerPose& p) { p.Animate(270); }, 191, 191.5f, 101},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        s.Act(Pose);
        EXPECT_EQ(Pose.Frame, s.Frame);
        EXPECT_FLOAT_EQ(BodyX(), s.BodyX);
        EXPECT_FLOAT_EQ(WeaponX(), s.WeaponX);
        EXPECT_FLOAT_EQ(Pose.Weapon.Vertices.at(0).z, 1);
    }
    EXPECT_EQ(Pose.ShownFrame(Pose.Weapon, 191), 191) << "not drawn: the weapon lacks it";
    EXPECT_FALSE(platform::HasCurrentGLContext());
}

// A model of one frame, held as a lone model is held (paused), asked for the frames of the
// walk, the attack, a pain and a death: the body shows its one frame throughout.
TEST_F(PoseTest, ABodyAskedForFramesItLacksShowsItsFirstFrame) {
    Load(1);
    Pose.SetPaused(true);
    for (const std::uint8_t a : {AnimRun, AnimAttack, AnimPain2, AnimDeath3}) {
        SCOPED_TRACE(Animations[a].Name);
        Pose.SetAnimation(a);
        Pose.StepFrame(1);
        EXPECT_NE(Pose.Frame, 0);
        EXPECT_EQ(Pose.ShownFrame(Pose.Body, Pose.Frame), 0);
        EXPECT_FLOAT_EQ(BodyX(), 1);
    }
}

} // namespace
