// The per-frame simulation on real players loaded from generated models: walking, turning,
// collisions, attacks and the status caption, with the tick counter driven by the test.
#include "models/q2_player.h"
#include "support/game_fixture.h"

#include <cmath>

namespace {

using testing_support::GameTest;

// Each test steps the main window's form by a chosen number of milliseconds and checks the roster
// slots, the animations and the input flags afterwards. Tables of cases reuse the players loaded
// once per test, so each pass first puts back whatever the previous one changed: position,
// heading, life, animation and flags. Movement flags stay set across a step, while an attack flag
// is used up by the step that carries it out. One Advance is one simulation step, however long, so
// the expected distances and angles grow with its length.
class FrameUpdate : public GameTest {
protected:
    TPlayerSlot& Slot(int i) { return Form->Roster[static_cast<std::size_t>(i)]; }
    TQ2Player& Player(int i) { return *Slot(i).Player; }
    // Leaves the animation as it was, so a case that depends on it must set it separately. The
    // default of 4 is full life, which also revives a player killed by an earlier case.
    void Place(int i, float x, float y, float angle, int life = 4) {
        Slot(i).X = x;
        Slot(i).Y = y;
        Slot(i).Angle = angle;
        Slot(i).Life = life;
    }
};

TEST_F(FrameUpdate, WalkingAndTurning) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint8_t startAnimation;
        // Expected after the step: 100 ms moves 10 units (100 to 90 when facing 180) and turns 20
        // degrees (180 to 200).
        float x, angle;
        std::uint8_t animation;
    };
    // The one player stands at (100, 0) facing the origin (180); 100 ms pass.
    const Case cases[] = {
        {"forward", ifForward, AnimStand, 90, 180, AnimRun},
        {"back", ifBack, AnimStand, 110, 180, AnimRun},
        {"left", ifTurnLeft, AnimStand, 100, 200, AnimRun},
        {"right", ifTurnRight, AnimStand, 100, 160, AnimRun},
        {"forward and back", ifForward | ifBack, AnimStand, 100, 180, AnimStand},
        {"forward and back while running", ifForward | ifBack, AnimRun, 100, 180, AnimRun},
        {"left and right", ifTurnLeft | ifTurnRight, AnimStand, 100, 180, AnimStand},
        {"walks on the heading before the turn", ifForward | ifTurnLeft, AnimStand, 90, 200,
         AnimRun},
        {"nothing held stops running", 0, AnimRun, 100, 180, AnimStand},
        {"during a gesture", ifForward, AnimWave, 90, 180, AnimRun},
        {"in pain", ifForward | ifTurnLeft, AnimPain2, 100, 180, AnimPain2},
    };
    LoadPlayers(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(0, 100, 0, 180);
        Player(0).SetAnimation(c.startAnimation);
        Form->InputFlags = c.flags;
        Advance(100);
        // With forward and left held together, a step along the new heading of 200 would end near
        // (90.6, -3.4); X of 90 and Y of 0 prove that the move comes before the turn.
        EXPECT_FLOAT_EQ(Slot(0).X, c.x);
        EXPECT_NEAR(Slot(0).Y, 0, 1e-4);
        EXPECT_FLOAT_EQ(Slot(0).Angle, c.angle);
        EXPECT_EQ(Player(0).Animation, c.animation);
        EXPECT_EQ(Form->InputFlags, c.flags);
    }
}

// The heading keeps growing past 360 (180 + 200 gives 380, not 20). Facing is judged on these raw
// values, which is why other tests pair 10 with 370.
TEST_F(FrameUpdate, HeadingsAreNeverReduced) {
    LoadPlayers(1);
    Form->InputFlags = ifTurnLeft;
    Advance(1000); // 200 degrees
    EXPECT_FLOAT_EQ(Slot(0).Angle, 380);
}

TEST_F(FrameUpdate, Collisions) {
    struct Case {
        const char* what;
        float selectedAngle, otherX, otherAngle;
        // Both the life the other player starts with and the life expected afterwards, since
        // bumping costs none.
        int otherLife;
        // A full step would leave 30 units to a player at 40, which is contact, so X stays at 0;
        // from 50 it leaves 40, which is not, so X becomes 10.
        float x;
        std::uint8_t selectedAnimation, otherAnimation;
    };
    // The selected player at the origin walks 10 units; the other stands on the +x axis.
    // clang-format off
    const Case cases[] = {
        {.what = "living, facing",
         .selectedAngle = 0, .otherX = 40, .otherAngle = 180, .otherLife = 4,
         .x = 0, .selectedAnimation = AnimPain3, .otherAnimation = AnimPain2},
        {.what = "living, same way",
         .selectedAngle = 0, .otherX = 40, .otherAngle = 0, .otherLife = 4,
         .x = 0, .selectedAnimation = AnimPain3, .otherAnimation = AnimPain3},
        {.what = "raw headings 10 and 370 count as facing",
         .selectedAngle = 10, .otherX = 40, .otherAngle = 370, .otherLife = 4,
         .x = 0, .selectedAnimation = AnimPain3, .otherAnimation = AnimPain2},
        {.what = "dead: stopped, no pain",
         .selectedAngle = 0, .otherX = 40, .otherAngle = 180, .otherLife = 0,
         .x = 0, .selectedAnimation = AnimRun, .otherAnimation = AnimStand},
        {.what = "out of reach",
         .selectedAngle = 0, .otherX = 50, .otherAngle = 180, .otherLife = 4,
         .x = 10, .selectedAnimation = AnimRun, .otherAnimation = AnimStand},
    };
    // clang-format on
    LoadPlayers(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(0, 0, 0, c.selectedAngle);
        Place(1, c.otherX, 0, c.otherAngle, c.otherLife);
        Player(0).SetAnimation(AnimStand);
        Player(1).SetAnimation(AnimStand);
        Form->InputFlags = ifForward;
        Advance(100);
        EXPECT_NEAR(Slot(0).X, c.x, 0.2f); // 10 degrees off the axis moves 9.85 along it
        EXPECT_EQ(Player(0).Animation, c.selectedAnimation);
        EXPECT_EQ(Player(1).Animation, c.otherAnimation);
        EXPECT_EQ(Slot(1).Life, c.otherLife);
    }
}

TEST_F(FrameUpdate, AttackKillsOnTheFourthHit) {
    struct Case {
        const char* what;
        float selectedAngle, otherAngle;
        // The victim's reaction depends on the raw heading difference: above 90 it counts as
        // facing and plays the first kind, at 90 or below the second.
        std::uint8_t pain, death;
    };
    const Case cases[] = {
        {"facing", 0, 180, AnimPain2, AnimDeath2},
        {"same way", 0, 0, AnimPain3, AnimDeath3},
        {"raw headings 10 and 370", 10, 370, AnimPain2, AnimDeath2},
        {"exactly 90 apart is not facing", 0, 90, AnimPain3, AnimDeath3},
    };
    LoadPlayers(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(0, 0, 0, c.selectedAngle);
        Place(1, 40, 0, c.otherAngle); // squared distance 1600: within reach, no contact
        Place(2, -45, 0, 0);           // 2025: out of reach
        Player(1).SetAnimation(AnimStand);
        // Life runs 3, 2, 1, 0; the fifth blow lands on a dead player and must leave life at 0 and
        // the death animation in place. The victim's animation is not reset between blows, so this
        // carries over.
        for (int hit = 1; hit <= 5; ++hit) {
            SCOPED_TRACE(hit);
            Player(0).SetAnimation(AnimStand); // able to act again
            Form->InputFlags = ifAttack;
            Advance(10);
            EXPECT_EQ(Form->InputFlags, 0);
            EXPECT_EQ(Player(0).Animation, AnimAttack);
            EXPECT_EQ(Slot(1).Life, std::max(0, 4 - hit));
            EXPECT_EQ(Player(1).Animation, hit < 4 ? c.pain : c.death);
        }
        EXPECT_EQ(Slot(2).Life, 4);
        EXPECT_EQ(Player(2).Animation, AnimStand);
        EXPECT_EQ(Slot(0).Life, 4);
    }
}

TEST_F(FrameUpdate, AttackWaitsUntilThePlayerCanAct) {
    LoadPlayers(2);
    Place(0, 0, 0, 0);
    Place(1, 40, 0, 180);
    Player(0).SetAnimation(AnimPain1);
    Form->InputFlags = ifAttack;
    Advance(10);
    // An attack that cannot start yet stays pending instead of being dropped.
    EXPECT_EQ(Form->InputFlags, ifAttack);
    EXPECT_EQ(Slot(1).Life, 4);

    // The pain runs out (4 frames of 180 ms) and the player stands again: the attack follows.
    Advance(4 * 180);
    EXPECT_EQ(Player(0).Animation, AnimStand);
    // The step that ends the pain does not strike as well; the pending attack is carried out by
    // the next step.
    EXPECT_EQ(Slot(1).Life, 4);
    Advance(10);
    EXPECT_EQ(Form->InputFlags, 0);
    EXPECT_EQ(Slot(1).Life, 3);
}

TEST_F(FrameUpdate, NoTimeElapsedDoesNothing) {
    LoadPlayers(1);
    // A rate that differs from the one shown would normally produce a caption, so the empty text
    // below shows that a step of zero length leaves the caption alone too.
    Form->Fps = 30;
    Form->InputFlags = ifForward | ifAttack;
    Advance(0);
    EXPECT_FLOAT_EQ(Slot(0).X, 100);
    EXPECT_EQ(Player(0).Animation, AnimStand);
    EXPECT_EQ(Form->InputFlags, ifForward | ifAttack);
    EXPECT_EQ(Form->StatusText, "");
    EXPECT_EQ(Form->ShownFps, 0);
}

TEST_F(FrameUpdate, StatusCaptionIsRebuiltOnlyWhenTheFigureChanges) {
    LoadPlayers(1);
    const std::string title = ApplicationTitle;
    Advance(16);
    EXPECT_EQ(Form->StatusText, "") << "the first second has no figure";

    Form->Fps = 60;
    Advance(17);
    EXPECT_EQ(Form->StatusText, title + " - 60 fps (17 ms)");
    Advance(20);
    // The rate is still 60, so the caption keeps the 17 ms of the step that built it, although
    // this step took 20.
    EXPECT_EQ(Form->StatusText, title + " - 60 fps (17 ms)");

    // Zero is a figure like any other: going from 60 to 0 is a change and rebuilds the caption.
    Form->Fps = 0;
    Advance(1000);
    EXPECT_EQ(Form->StatusText, title + " - 0 fps (1000 ms)");

    // Across the wrap of the 32-bit tick counter.
    Form->Fps = 5;
    LastTick = 0xFFFFFFF0u;
    Tick = 0x10;
    // Unsigned subtraction gives 0x10 - 0xFFFFFFF0 = 0x20, so the step lasts 32 ms.
    Form->UpdateFrame();
    EXPECT_EQ(Form->StatusText, title + " - 5 fps (32 ms)");
}

} // namespace
