/*
 * Checks how a player's animation state advances with elapsed time and how that state is drawn.
 * Each row of a table puts a fresh player into a known state, performs one action and compares
 * counters, both frame buffers and the blended vertices with hand-computed values. This works
 * because the models encode the frame number in x, so a vertex tells which two frames were mixed
 * and in what ratio. Random choices come from a scripted source, which has to be installed before
 * the player acts and removed afterwards. The drawing tests then read pixels back to see which
 * model, or its shadow, reached the screen.
 */
#include "models/q2_player.h"

#include "gl/gl_binding.h"
#include "gl/texture.h"
#include "models/player_drawing.h"
#include "platform/random.h"
#include "support/model_fixtures.h"

#include <cctype>
#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace model_fixtures;

namespace {

// Drops the low byte, alpha, so a pixel can be compared with a plain 0xRRGGBB colour: 0xFF0000FF
// becomes 0xFF0000.
constexpr std::uint32_t RGB(std::uint32_t rgba) {
    return rgba >> 8;
}

// Player whose body (198 frames) and weapon (173 frames) encode the frame number in every
// vertex: frame f has x = f + 1, so x = 0 is the origin and a blended x shows both frames.
class PlayerTest : public ModelGLTest {
protected:
    void SetUp() override {
        ModelGLTest::SetUp();
        // Serves the values in Draws in order. The lambda holds this, so TearDown has to uninstall
        // it before the fixture goes away.
        platform::SetRandomSource([this](int range) {
            EXPECT_EQ(range, 100);
            if (Draws.empty()) {
                ADD_FAILURE() << "unexpected random draw";
                // 99 is a value that keeps the player standing, so an unplanned draw is reported
                // once and does not also send the player into a gesture.
                return 99;
            }
            const int r = Draws.front();
            Draws.pop_front();
            ++DrawsUsed;
            return r;
        });
        P = std::make_unique<TQ2Player>();
        P->Body.SetModel(WriteModel("body.md2", CountingModel(198, 0)));
        P->Body.SetSkin(WriteSkin("body.skn", PlainSkin(0xFFFFFF)));
        P->Weapon.SetModel(WriteModel("weapon.md2", CountingModel(173, 1)));
        P->Weapon.SetSkin(WriteSkin("weapon.skn", PlainSkin(0xFFFFFF)));
        // Draws is still empty here, so a random draw during Load would fail the test.
        P->Load();
        // Installed after Load, so Ends counts nothing that happens while loading.
        P->OnAnimationEnd = [this](TQ2Player* sender) {
            EXPECT_EQ(sender, P.get());
            ++Ends;
        };
    }
    void TearDown() override {
        // The player is destroyed first, while the base fixture has not yet been torn down and the
        // random source is still in place.
        P.reset();
        platform::SetRandomSource(nullptr);
        ModelGLTest::TearDown();
    }
    std::unique_ptr<TQ2Player> P;
    // Values still to be handed out. It stays empty during a case's Setup, so a Setup that causes
    // a draw fails.
    std::deque<int> Draws;
    // Counts values really served; a draw from an empty queue is a failure and is not counted.
    // Comparing it with the expected number also reveals scripted values that nobody asked for.
    int DrawsUsed = 0;
    int Ends = 0;
};

// One row of the step table: the state to start from, one action, and everything expected
// afterwards. A step lasts 180 ms. For example, run started with 270 ms takes one step from frame
// 40 to 41 and is then 90 ms into the next, which gives Frame 41 and FrameTime 90.
struct StepCase {
    const char* Name;
    std::function<void(TQ2Player&)> Setup; // run before counting hooks and draws
    std::vector<int> Draws;                // random values handed out, in order
    std::function<void(TQ2Player&)> Act;
    // Frame is the frame being blended towards, not the one on show. FrameTime is the time spent
    // in the current step, 0 to 179 ms; the whole steps have already been taken out of it.
    int Animation, Frame, EndFrame, FrameTime;
    // PoseX = FromX + (X(Frame) - FromX) * FrameTime / 180. For run at frame 41 and 90 ms that is
    // 41 + (42 - 41) / 2 = 41.5. With FrameTime 0 the pose equals FromX. When one call covers
    // several steps, FromX is the target from before the call, not the frame preceding the new
    // one: run going from 44 over 45 to 40 still blends from X(44).
    float FromX, PoseX; // x of the buffer blended from, and of the drawn pose
    // Ends counts calls of the end hook during Act alone. One long call that passes several
    // animation ends is expected to report a single end.
    int Ends, DrawsUsed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.Name;
}

// Switches animation and then lets ms pass, so the player ends up ms / 180 steps past the first
// frame with the remainder in FrameTime. Attack with 7 * 180 + 170 starts at 46 and stands at 53,
// its last frame, 10 ms before the next step.
void Start(TQ2Player& p, int animation, int ms) {
    p.SetAnimation(static_cast<std::uint8_t>(animation));
    p.Animate(ms);
}

// Frame f is x = f + 1.
constexpr float X(int frame) {
    // Such small whole numbers are exact in a float, which is why the buffers can be compared with
    // EXPECT_EQ.
    return static_cast<float>(frame + 1);
}

// clang-format off
const StepCase StepCases[] = {
    {.Name = "right after Load, half a step grows out of the origin",
     .Setup = [](TQ2Player&) {},
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(90); },
     .Animation = AnimStand, .Frame = 0, .EndFrame = 39, .FrameTime = 90,
     .FromX = 0.0f, .PoseX = 0.5f, .Ends = 0, .DrawsUsed = 0},
    {.Name = "zero elapsed changes nothing",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 270); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(0); },
     .Animation = AnimRun, .Frame = 41, .EndFrame = 45, .FrameTime = 90,
     .FromX = X(40), .PoseX = 41.5f, .Ends = 0, .DrawsUsed = 0},
    {.Name = "negative elapsed changes nothing",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 270); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(-500); },
     .Animation = AnimRun, .Frame = 41, .EndFrame = 45, .FrameTime = 90,
     .FromX = X(40), .PoseX = 41.5f, .Ends = 0, .DrawsUsed = 0},
    {.Name = "run wraps at frame 44 with 260 ms",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 4 * 180 + 100); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(260); },
     .Animation = AnimRun, .Frame = 40, .EndFrame = 45, .FrameTime = 0,
     .FromX = X(44), .PoseX = X(44), .Ends = 1, .DrawsUsed = 0},
    {.Name = "attack into stand, draw 50 keeps standing",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {50},
     .Act = [](TQ2Player& p) { p.Animate(10); },
     .Animation = AnimStand, .Frame = 0, .EndFrame = 39, .FrameTime = 0,
     .FromX = X(53), .PoseX = X(53), .Ends = 1, .DrawsUsed = 1},
    {.Name = "attack into stand, draw 99 keeps standing",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {99},
     .Act = [](TQ2Player& p) { p.Animate(100); },
     .Animation = AnimStand, .Frame = 0, .EndFrame = 39, .FrameTime = 90,
     .FromX = X(53), .PoseX = (X(53) + X(0)) / 2, .Ends = 1, .DrawsUsed = 1},
    // A gesture returns at once: no end hook, and the blend runs on to its first frame.
    {.Name = "attack into stand, draw 0 flips",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {0},
     .Act = [](TQ2Player& p) { p.Animate(100); },
     .Animation = AnimFlip, .Frame = 72, .EndFrame = 83, .FrameTime = 90,
     .FromX = X(53), .PoseX = (X(53) + X(72)) / 2, .Ends = 0, .DrawsUsed = 1},
    {.Name = "draw 9 flips",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {9},
     .Act = [](TQ2Player& p) { p.Animate(10); },
     .Animation = AnimFlip, .Frame = 72, .EndFrame = 83, .FrameTime = 0,
     .FromX = X(53), .PoseX = X(53), .Ends = 0, .DrawsUsed = 1},
    {.Name = "draw 10 salutes",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {10},
     .Act = [](TQ2Player& p) { p.Animate(10); },
     .Animation = AnimSalute, .Frame = 84, .EndFrame = 94, .FrameTime = 0,
     .FromX = X(53), .PoseX = X(53), .Ends = 0, .DrawsUsed = 1},
    {.Name = "draw 25 taunts",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {25},
     .Act = [](TQ2Player& p) { p.Animate(10); },
     .Animation = AnimTaunt, .Frame = 95, .EndFrame = 111, .FrameTime = 0,
     .FromX = X(53), .PoseX = X(53), .Ends = 0, .DrawsUsed = 1},
    {.Name = "draw 39 waves",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {39},
     .Act = [](TQ2Player& p) { p.Animate(10); },
     .Animation = AnimWave, .Frame = 112, .EndFrame = 122, .FrameTime = 0,
     .FromX = X(53), .PoseX = X(53), .Ends = 0, .DrawsUsed = 1},
    {.Name = "draw 49 points",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 7 * 180 + 170); },
     .Draws = {49},
     .Act = [](TQ2Player& p) { p.Animate(10); },
     .Animation = AnimPoint, .Frame = 123, .EndFrame = 134, .FrameTime = 0,
     .FromX = X(53), .PoseX = X(53), .Ends = 0, .DrawsUsed = 1},
    {.Name = "stand looping onto frame 0 draws too",
     .Setup = [](TQ2Player& p) { p.Animate(39 * 180); },
     .Draws = {70},
     .Act = [](TQ2Player& p) { p.Animate(180); },
     .Animation = AnimStand, .Frame = 0, .EndFrame = 39, .FrameTime = 0,
     .FromX = X(39), .PoseX = X(39), .Ends = 1, .DrawsUsed = 1},
    {.Name = "death halts on its last frame",
     .Setup = [](TQ2Player& p) { Start(p, AnimDeath1, 5 * 180); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(180); },
     .Animation = AnimHalted, .Frame = 183, .EndFrame = 183, .FrameTime = 0,
     .FromX = X(183), .PoseX = X(183), .Ends = 1, .DrawsUsed = 0},
    {.Name = "a halted player stays halted",
     .Setup = [](TQ2Player& p) { Start(p, AnimDeath1, 5 * 180); p.Animate(180); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(100000); },
     .Animation = AnimHalted, .Frame = 183, .EndFrame = 183, .FrameTime = 0,
     .FromX = X(183), .PoseX = X(183), .Ends = 0, .DrawsUsed = 0},
    {.Name = "SetAnimation with the running animation does not restart it",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 270); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.SetAnimation(AnimRun); },
     .Animation = AnimRun, .Frame = 41, .EndFrame = 45, .FrameTime = 90,
     .FromX = X(40), .PoseX = 41.5f, .Ends = 0, .DrawsUsed = 0},
    {.Name = "SetAnimation halfway through a step blends on to the new first frame",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 270); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.SetAnimation(AnimAttack); },
     .Animation = AnimAttack, .Frame = 46, .EndFrame = 53, .FrameTime = 90,
     .FromX = X(40), .PoseX = (X(40) + X(46)) / 2, .Ends = 0, .DrawsUsed = 0},
    {.Name = "... and reaches that frame when the step completes",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 270); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.SetAnimation(AnimAttack); p.Animate(90); },
     .Animation = AnimAttack, .Frame = 47, .EndFrame = 53, .FrameTime = 0,
     .FromX = X(46), .PoseX = X(46), .Ends = 0, .DrawsUsed = 0},
    // 46 + 51 = 97: through attack's end (53), a whole stand loop, and 3 frames into stand.
    {.Name = "a long step runs through attack and a stand loop",
     .Setup = [](TQ2Player& p) { Start(p, AnimAttack, 0); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(51 * 180 + 20); },
     .Animation = AnimStand, .Frame = 3, .EndFrame = 39, .FrameTime = 20,
     .FromX = X(46), .PoseX = X(46) + (X(3) - X(46)) * (20.0f / 180), .Ends = 1, .DrawsUsed = 0},
    {.Name = "a long step from crattack settles in crstand",
     .Setup = [](TQ2Player& p) { Start(p, AnimCrAttack, 0); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate((9 + 19 * 1000 + 2) * 180); },
     .Animation = AnimCrStand, .Frame = 137, .EndFrame = 153, .FrameTime = 0,
     .FromX = X(160), .PoseX = X(160), .Ends = 1, .DrawsUsed = 0},
    {.Name = "a long step into a death halts on the frame before the step",
     .Setup = [](TQ2Player& p) { Start(p, AnimCrDeath, 180); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(50 * 180); },
     .Animation = AnimHalted, .Frame = 174, .EndFrame = 177, .FrameTime = 0,
     .FromX = X(174), .PoseX = X(174), .Ends = 1, .DrawsUsed = 0},
    // 2147483647 ms = 11930464 steps and 127 ms; 40 + 11930464 wraps to 44.
    {.Name = "the longest elapsed time wraps run without overflow",
     .Setup = [](TQ2Player& p) { Start(p, AnimRun, 0); },
     .Draws = {},
     .Act = [](TQ2Player& p) { p.Animate(INT_MAX); },
     .Animation = AnimRun, .Frame = 44, .EndFrame = 45, .FrameTime = 127,
     .FromX = X(40), .PoseX = X(40) + (X(44) - X(40)) * (127.0f / 180), .Ends = 1, .DrawsUsed = 0},
};
// clang-format on

class StepRule : public PlayerTest, public ::testing::WithParamInterface<StepCase> {};

// Runs one row: Setup, reset of the counters, Act, then the state, both buffers and the blended
// pose.
TEST_P(StepRule, StateBuffersAndPose) {
    const StepCase& c = GetParam();
    c.Setup(*P);
    // Setup may itself finish an animation, as the halted case does when its death ends, and that
    // end must not be counted for Act.
    Ends = 0;
    DrawsUsed = 0;
    // Filled only after Setup, so that the scripted values are left for Act.
    Draws.assign(c.Draws.begin(), c.Draws.end());
    c.Act(*P);

    EXPECT_EQ(P->Animation, c.Animation);
    EXPECT_EQ(P->Frame, c.Frame);
    EXPECT_EQ(P->EndFrame, c.EndFrame);
    EXPECT_EQ(P->FrameTime, c.FrameTime);
    EXPECT_EQ(Ends, c.Ends);
    EXPECT_EQ(DrawsUsed, c.DrawsUsed);
    // BufferIndex names the buffer blended towards, and the other one is the source. The assertion
    // stops the test before a bad value is used as an index, also through 1 - to.
    const int to = P->BufferIndex;
    ASSERT_TRUE(to == 0 || to == 1);
    EXPECT_EQ(P->Body.FrameBuffers[to][0].x, X(P->Frame)) << "target buffer holds Frame";
    EXPECT_EQ(P->Body.FrameBuffers[1 - to][0].x, c.FromX);
    for (int j = 0; j < 3; ++j) {
        // The blend factor may be inexact, as with 20 / 180, so the pose is compared within float
        // rounding.
        EXPECT_FLOAT_EQ(P->Body.Vertices[j].x, c.PoseX) << "vertex " << j;
        // Vertex j has y = j in the counting frames but y = 0 at the origin, so a pose still
        // growing out of the origin has not reached it.
        if (c.FromX != 0) {
            // Both frames hold the same y, so blending must give it back unchanged.
            EXPECT_EQ(P->Body.Vertices[j].y, static_cast<float>(j));
        }
    }
    // The weapon follows the body wherever it has the frames.
    if (P->Frame < 173 && c.FromX <= 173) {
        // Both ends of the blend must exist in the weapon's frames 0 to 172. Since FromX is the
        // frame plus one, a source of 172 gives 173, hence < for Frame but <= for FromX.
        EXPECT_EQ(P->Weapon.FrameBuffers[to][0].x, X(P->Frame));
        EXPECT_FLOAT_EQ(P->Weapon.Vertices[0].x, c.PoseX);
    }
}

// GoogleTest wants names that are unique and made of letters, digits and underscores, so the row's
// text is converted and its index put in front. The first row becomes
// 0_right_after_Load__half_a_step_grows_out_of_the_origin.
INSTANTIATE_TEST_SUITE_P(Cases, StepRule, ::testing::ValuesIn(StepCases),
                         [](const ::testing::TestParamInfo<StepCase>& param) {
                             std::string n;
                             for (const char* s = param.param.Name; *s; ++s)
                                 n += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                             // The index keeps two rows apart even if their texts turn into the
                             // same name.
                             return std::to_string(param.index) + "_" + n;
                         });

// Frame 0 is already the blend target in buffer 0, but no time has passed, so the vertices are
// still at the origin.
TEST_F(PlayerTest, LoadStartsStandAtOrigin) {
    EXPECT_EQ(P->Animation, AnimStand);
    EXPECT_EQ(P->Frame, 0);
    EXPECT_EQ(P->EndFrame, 39);
    EXPECT_EQ(P->FrameTime, 0);
    EXPECT_EQ(P->Body.FrameBuffers[0][0].x, X(0));
    for (const auto& v : P->Body.Vertices)
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0);
}

// Neither value selects a playable animation, and the running one must carry on from the frame it
// had reached.
TEST_F(PlayerTest, OutOfRangeAnimationIsIgnored) {
    Start(*P, AnimRun, 270);
    P->SetAnimation(AnimHalted);
    P->SetAnimation(250);
    EXPECT_EQ(P->Animation, AnimRun);
    EXPECT_EQ(P->Frame, 41);
    EXPECT_EQ(P->EndFrame, 45);
}

// --- Drawing a player ----------------------------------------------------------------------

// Body: a clockwise square (so the textured pass shows it) over x, y 4..28 in a red skin.
// Weapon: the same square over x 36..60 in a green skin, with only 173 frames.
class PlayerDrawTest : public ModelGLTest {
protected:
    // Two triangles forming a square 24 units wide from x0. Both list their corners clockwise;
    // reversing one would make its half disappear in the textured pass. x0 may be at most 231, or
    // x1 wraps around in its byte.
    static TMD2Description Square(int frames, std::uint8_t x0) {
        const std::uint8_t x1 = x0 + 24;
        return FixedModel(frames,
                          {{{{x0, 4, 0}, {x0, 28, 0}, {x1, 4, 0}}, {{0, 4}, {0, 0}, {4, 4}}},
                           {{{x0, 28, 0}, {x1, 28, 0}, {x1, 4, 0}}, {{0, 0}, {4, 0}, {4, 4}}}},
                          4, 4);
    }
    void SetUp() override {
        ModelGLTest::SetUp();
        // 99 keeps the player standing whenever a draw happens, so no gesture changes the frames
        // under test.
        platform::SetRandomSource([](int) { return 99; });
        P = std::make_unique<TQ2Player>();
        P->Body.SetModel(WriteModel("body.md2", Square(198, 4)));
        P->Body.SetSkin(WriteSkin("body.skn", PlainSkin(0xFF0000)));
        P->Weapon.SetModel(WriteModel("weapon.md2", Square(173, 36)));
        P->Weapon.SetSkin(WriteSkin("weapon.skn", PlainSkin(0x00FF00)));
        P->Load();
        P->Animate(180); // the pose leaves the origin: frame 0 blended to frame 1 at 0
        UsePixelView();
    }
    void TearDown() override {
        P.reset();
        platform::SetRandomSource(nullptr);
        ModelGLTest::TearDown();
    }
    std::unique_ptr<TQ2Player> P;
};

// Checks the frame limits from both sides: 172 is the weapon's last frame, 197 the body's, and 198
// lies past both.
TEST_F(PlayerDrawTest, FrameGatesEachModelAndHookRuns) {
    struct Case {
        int Frame;
        bool Body, Weapon;
    } cases[] = {{0, true, true},    {172, true, true},  {173, true, false},
                 {180, true, false}, {197, true, false}, {198, false, false}};
    int hooks = 0;
    P->OnDraw = [&](TQ2Player* sender) {
        EXPECT_EQ(sender, P.get());
        ++hooks;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.Frame));
        // Without clearing, a square from the previous case would still be there when the model
        // should be missing.
        glClear(GL_COLOR_BUFFER_BIT);
        // Set directly, without Animate, so the blended vertices stay as they were and the frame
        // number alone decides what is drawn.
        P->Frame = c.Frame;
        DrawPlayer(*P);
        // (16, 16) is the middle of the body's square, (48, 16) that of the weapon's, and (32, 48)
        // lies outside both.
        EXPECT_EQ(RGB(ReadPixel(16, 16)), c.Body ? 0xFF0000u : 0x00000000u);
        EXPECT_EQ(RGB(ReadPixel(48, 16)), c.Weapon ? 0x00FF00u : 0x00000000u);
        EXPECT_EQ(RGB(ReadPixel(32, 48)), 0x00000000u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // One call for each of the six cases, including frame 198, where neither model is drawn.
    EXPECT_EQ(hooks, 6);
}

// Reaches frame 180 by animating, two steps from 178, so the weapon also goes through stepping to
// frames it does not have.
TEST_F(PlayerDrawTest, BodyAtDeathFrameDrawsWithoutTheWeapon) {
    P->SetAnimation(AnimDeath1);
    P->Animate(2 * 180);
    ASSERT_EQ(P->Frame, 180);
    DrawPlayer(*P);
    EXPECT_EQ(RGB(ReadPixel(16, 16)), 0xFF0000u);
    EXPECT_EQ(RGB(ReadPixel(48, 16)), 0x00000000u);
}

// A counter-clockwise triangle at z = 100 over x 8..56, y 8..56: the textured pass culls it, so
// only the flattened shadow can show, and only where z = -24 lies in the view volume.
TEST_F(ModelGLTest, ShadowIsFlattenedToZMinus24InBlueTimesTheBoundTexel) {
    const auto tri = FixedModel(
        198, {{{{8, 8, 0}, {56, 8, 0}, {56, 56, 0}}, {{0, 0}, {4, 0}, {4, 4}}}}, 4, 4, 100);
    // And a clockwise one, which the shadow pass culls.
    const auto cw = FixedModel(
        198, {{{{8, 12, 0}, {8, 56, 0}, {52, 56, 0}}, {{0, 0}, {4, 0}, {4, 4}}}}, 4, 4, 100);
    platform::SetRandomSource([](int) { return 99; });
    {
        // The inner scope destroys the player before the random source is removed and while the
        // test's GL context is still in use.
        TQ2Player p;
        p.Body.SetModel(WriteModel("a.md2", tri));
        p.Body.SetSkin(WriteSkin("a.skn", PlainSkin(0xFFFFFF)));
        p.Weapon.SetModel(WriteModel("b.md2", cw));
        p.Weapon.SetSkin(WriteSkin("b.skn", PlainSkin(0xFFFFFF)));
        p.Load();
        // One full step moves the pose off the origin; before it the triangles would have no area
        // and cast no shadow.
        p.Animate(180);

        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel in x and y. The models at z = 100 fall outside this thin slice,
        // while anything flattened to z = -24 lies in its middle.
        glOrtho(0, W, 0, H, 23.5, 24.5); // eye z from -24.5 to -23.5 only
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);

        // The texel the shadow is multiplied by: the texture bound last, at the last coordinate.
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Full red and green let any red or green in the shadow colour show up, and the
        // half-bright blue proves that the texel is multiplied in.
        const std::uint8_t texel[3] = {255, 255, 128};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glEnable(GL_TEXTURE_2D);
        glTexCoord2f(0.5f, 0.5f);

        DrawPlayer(p);
        // Inside the counter-clockwise triangle only.
        const std::uint32_t shadow = RGB(ReadPixel(48, 16));
        EXPECT_EQ(shadow >> 8, 0u) << "no red, no green";
        EXPECT_NEAR(static_cast<int>(shadow & 0xFF), 102, 1); // 0.8 x 128
        EXPECT_EQ(RGB(ReadPixel(12, 50)), 0x00000000u) << "clockwise shadow culled, skins clipped";

        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // Elements 0, 5, 10 and 15 are the diagonal, so this expects the identity loaded above:
        // the flattening must not remain in the caller's matrix.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix kept";
        glDeleteTextures(1, &tex);
    }
    platform::SetRandomSource(nullptr);
}

} // namespace
