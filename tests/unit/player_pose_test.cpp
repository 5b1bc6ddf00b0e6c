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

#include <cstdio>
#include <string>
#include <vector>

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

// A run past the table chosen, then the body reloaded shorter (live reload): the choice ends
// and the body shows a frame again rather than vanishing.
TEST_F(PoseTest, ARunTheReloadedBodyLacksIsGivenUp) {
    Load(231);
    Pose.ChooseFrames({228, 230});
    Pose.KeepChoiceWithinBody();
    EXPECT_TRUE(Pose.FramesChosen()) << "the body has the run";
    Pose.Body.SetModel(Dir.Write("short.md2", WriteMD2(CountingModel(1, 0))));
    Pose.Body.Load();
    Pose.KeepChoiceWithinBody();
    EXPECT_FALSE(Pose.FramesChosen());
    EXPECT_EQ(Pose.ShownFrame(Pose.Body, Pose.Frame), 0);
    EXPECT_FLOAT_EQ(BodyX(), 1);
}

// The clock at each speed: twice the speed steps twice the frames in the same time, a slow one
// keeps the milliseconds it has not turned into its own yet (a quarter of 1 ms is no step, four
// of them are one), and pause and step work at any speed.
TEST_F(PoseTest, TheSpeedScalesTheFramesSteppedInTheSameTime) {
    Load(198);
    const struct {
        int Step;
        int Frames; // stepped in 720 ms from frame 0, in 80 calls of 9 ms
    } speeds[] = {{-2, 1}, {-1, 2}, {0, 4}, {1, 8}, {2, 16}};
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.Step);
        Pose.SetSpeedStep(s.Step);
        EXPECT_EQ(Pose.SpeedStep(), s.Step);
        Pose.HoldFrame(0);
        for (int i = 0; i < 80; ++i)
            Pose.Animate(9);
        EXPECT_EQ(Pose.Frame, s.Frames);
        EXPECT_EQ(Pose.Animation, AnimStand);
        Pose.SetPaused(true);
        Pose.Animate(5000);
        EXPECT_EQ(Pose.Frame, s.Frames) << "paused";
        Pose.StepFrame(1);
        EXPECT_EQ(Pose.Frame, s.Frames + 1) << "a step is one frame at any speed";
        EXPECT_FLOAT_EQ(BodyX(), static_cast<float>(s.Frames + 2));
        Pose.SetPaused(false);
    }
    Pose.SetSpeedStep(9);
    EXPECT_EQ(Pose.SpeedStep(), FastestSpeedStep);
    Pose.SetSpeedStep(-9);
    EXPECT_EQ(Pose.SpeedStep(), SlowestSpeedStep);
}

// A model's frames past the table's, grouped by their names, chosen to play alone: they loop
// within their run, step within it both ways, and giving them back brings the ring's stand.
TEST_F(PoseTest, ARunOfFramesPastTheTablePlaysAloneLoopsAndSteps) {
    std::vector<std::string> names;
    for (int f = 0; f < 228; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "Frame%03d", f);
        names.emplace_back(name);
    }
    for (const char* tail : {"tail01", "tail02", "tail03  "})
        names.emplace_back(tail);
    const std::vector<TFrameRun> past = RunsPastTable(names);
    ASSERT_EQ(past.size(), 2u);
    EXPECT_EQ(past[0].Name, "Frame");
    EXPECT_EQ((TFrameSpan{past[0].First, past[0].Last}), (TFrameSpan{198, 227}));
    EXPECT_EQ(past[1].Name, "tail");
    EXPECT_EQ((TFrameSpan{past[1].First, past[1].Last}), (TFrameSpan{228, 230}));
    EXPECT_TRUE(
        RunsPastTable(std::vector<std::string>(names.begin(), names.begin() + 198)).empty());

    Load(231);
    Pose.Animate(180 * 3);
    ASSERT_EQ(Pose.Frame, 3);
    Pose.ChooseFrames({228, 230});
    EXPECT_TRUE(Pose.FramesChosen());
    EXPECT_EQ(Pose.ChosenAnimation(), -1);
    EXPECT_EQ(Pose.Frame, 228);
    Pose.Animate(180 * 3);
    EXPECT_EQ(Pose.Frame, 228) << "back to the run's first frame";
    Pose.SetSpeedStep(1);
    Pose.Animate(180);
    EXPECT_EQ(Pose.Frame, 230);
    EXPECT_FLOAT_EQ(BodyX(), 229) << "the blend at its start, the frame stepped from";
    Pose.SetAnimation(AnimPain1); // the ring's rules wait
    Pose.Animate(90);
    EXPECT_EQ(Pose.Frame, 228);
    Pose.SetPaused(true);
    Pose.StepFrame(-1);
    EXPECT_EQ(Pose.Frame, 230) << "back past the first frame to the last";
    EXPECT_EQ((Pose.ShownFrames()), (TFrameSpan{228, 230}));
    Pose.StepFrame(1);
    EXPECT_EQ(Pose.Frame, 228);
    Pose.ReleaseAnimation();
    EXPECT_FALSE(Pose.FramesChosen());
    EXPECT_EQ(Pose.Animation, AnimStand);
    EXPECT_EQ(Pose.Frame, 3) << "where the ring's stand was";
}

// A pose that follows another shows the same frame at the same blend, whatever it played
// before, and goes on in step with it.
TEST_F(PoseTest, AFollowerShowsTheLeadersFrameAtTheSameBlend) {
    Load(231);
    TPlayerPose follower;
    follower.Body.SetModel(Dir.Write("other.md2", WriteMD2(CountingModel(231, 2))));
    follower.Body.Load();
    follower.Start();
    follower.Animate(180 * 7 + 33);
    Pose.SetSpeedStep(1);
    Pose.ChooseFrames({200, 230});
    Pose.Animate(180 * 2 + 50);
    follower.FollowPose(Pose);
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(follower.Frame, Pose.Frame);
        EXPECT_EQ(follower.PrevFrame, Pose.PrevFrame);
        EXPECT_EQ(follower.FrameTime, Pose.FrameTime);
        EXPECT_FLOAT_EQ(follower.Body.Vertices.at(0).x, BodyX());
        EXPECT_GT(follower.FrameTime, 0);
        Pose.Animate(77);
        follower.Animate(77);
    }
}

} // namespace
