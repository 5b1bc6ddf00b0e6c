// Keyboard and mouse handlers of the main window on a small loaded roster (no native window).
#include "app/screenshot.h"
#include "models/q2_player.h"
#include "platform/key_codes.h"
#include "support/game_fixture.h"

namespace {

using testing_support::GameTest;
namespace vk = platform;

// Drives the form's key and mouse handlers directly and reads the result from its public fields,
// so no event queue is involved. The helpers pass a local copy of the key and compare it
// afterwards, which would show a handler that altered its argument.
class Input : public GameTest {
protected:
    void KeyDown(std::uint16_t key) {
        std::uint16_t k = key;
        Form->GLFormKeyDown(k);
        EXPECT_EQ(k, key) << "keys are not consumed";
    }
    void KeyUp(std::uint16_t key) {
        std::uint16_t k = key;
        Form->GLFormKeyUp(k);
        EXPECT_EQ(k, key);
    }
    void Type(char c) {
        char k = c;
        Form->FormKeyPress(k);
        EXPECT_EQ(k, c);
    }
    // Needs a selected player: with an empty roster Current is -1, and the cast would turn that
    // into a huge index.
    const std::string& Name() {
        return Form->Roster[static_cast<std::size_t>(Form->Current)].Tag.Name;
    }
};

TEST_F(Input, HeldControlFlags) {
    struct Case {
        std::uint16_t key;
        std::uint8_t flag;
    };
    // A flag of 0 marks keys that hold no control: other | 0 is other, so their press and release
    // must leave InputFlags as it was.
    const Case cases[] = {{vk::VK_UP, ifForward},    {vk::VK_DOWN, ifBack},
                          {vk::VK_LEFT, ifTurnLeft}, {vk::VK_RIGHT, ifTurnRight},
                          {vk::VK_SPACE, ifAttack},  {vk::VK_RETURN, 0},
                          {vk::VK_INSERT, 0},        {vk::VK_HOME, 0}};
    LoadPlayers(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // For VK_RIGHT the mask leaves 0, so its own flag starts clear; in the other cases
        // ifTurnRight is already held and must survive both press and release.
        Form->InputFlags = ifTurnRight & ~c.flag; // another flag held meanwhile stays
        const std::uint8_t other = Form->InputFlags;
        KeyDown(c.key);
        EXPECT_EQ(Form->InputFlags, other | c.flag);
        KeyDown(c.key); // auto-repeat
        EXPECT_EQ(Form->InputFlags, other | c.flag);
        KeyUp(c.key);
        EXPECT_EQ(Form->InputFlags, other);
    }
}

TEST_F(Input, PageUpAndDownWrapAround) {
    struct Step {
        std::uint16_t key;
        int current;
    };
    // Starting from player 0 of three: back wraps to 2, then 1; forward gives 2, wraps to 0, then
    // 1.
    const Step three[] = {
        {vk::VK_PRIOR, 2}, {vk::VK_PRIOR, 1}, {vk::VK_NEXT, 2}, {vk::VK_NEXT, 0}, {vk::VK_NEXT, 1}};
    LoadPlayers(3);
    Form->InputFlags = ifForward;
    for (const Step& s : three) {
        KeyDown(s.key);
        EXPECT_EQ(Form->Current, s.current);
    }
    EXPECT_EQ(Form->InputFlags, ifForward) << "the controls stay with the window";
}

TEST_F(Input, OnePlayerKeepsTheSelection) {
    LoadPlayers(1);
    for (std::uint16_t key : {vk::VK_PRIOR, vk::VK_NEXT}) {
        KeyDown(key);
        EXPECT_EQ(Form->Current, 0);
    }
}

TEST_F(Input, TypingAndBackspaceEditTheSelectedName) {
    LoadPlayers(2);
    KeyDown(vk::VK_NEXT);
    EXPECT_EQ(Name(), "red");
    // '\xE9' is negative where char is signed, so it is kept only if the code is compared as
    // unsigned. '\b' arrives here as a character and must not delete; erasing belongs to VK_BACK
    // below.
    for (char c : {'A', ' ', '\x7F', '\xE9', '\x1F', '\r', '\t', '\x1B', '\b'})
        Type(c);
    EXPECT_EQ(Name(), "redA \x7F\xE9") << "codes above 31 are appended, control characters not";
    EXPECT_EQ(Form->Roster[0].Tag.Name, "red");

    // Seven presses for seven bytes: the three of "red" and the four appended.
    for (int i = 0; i < 7; ++i)
        KeyDown(vk::VK_BACK);
    EXPECT_EQ(Name(), "");
    KeyDown(vk::VK_BACK); // on the empty name: nothing
    EXPECT_EQ(Name(), "");
    Type('x');
    EXPECT_EQ(Name(), "x");
}

TEST_F(Input, EmptyRosterIgnoresSelectionAndNameKeys) {
    ASSERT_EQ(Form->Current, -1);
    for (std::uint16_t key : {vk::VK_BACK, vk::VK_PRIOR, vk::VK_NEXT}) {
        KeyDown(key);
        EXPECT_EQ(Form->Current, -1);
    }
    // There is no name to append to; the call only has to return with the character unchanged.
    Type('a');
    KeyDown(vk::VK_UP);
    EXPECT_EQ(Form->InputFlags, ifForward);
    KeyDown(vk::VK_INSERT);
    EXPECT_TRUE(Form->ShowBoxes);
    KeyDown(vk::VK_INSERT);
    EXPECT_FALSE(Form->ShowBoxes);
}

TEST_F(Input, EscapeTerminatesAndF12AsksForAScreenshot) {
    platform::TApplication application;
    KeyDown(vk::VK_ESCAPE);
    EXPECT_TRUE(application.Terminated());
    EXPECT_FALSE(ScreenshotRequested());
    KeyDown(vk::VK_F12);
    EXPECT_TRUE(ScreenshotRequested());
    // The request outlives the key press, so it is cleared here and not left pending for later
    // tests.
    SaveRequestedScreenshot(0, 0); // clears the request without saving
    EXPECT_FALSE(ScreenshotRequested());
}

TEST_F(Input, LeftButtonDragTurnsTheCamera) {
    using platform::TMouseButton;
    Form->GLFormMouseDown(TMouseButton::mbLeft, 100, 50);
    EXPECT_EQ(Form->MouseButton, 1);
    // Each move turns by the distance from the previous position, not from the press: yaw 10 + 20
    // = 30, pitch -10 + 5 = -5.
    Form->GLFormMouseMove(110, 40);
    Form->GLFormMouseMove(130, 45);
    EXPECT_FLOAT_EQ(Form->CameraYaw, 30) << "one degree per pixel to the right";
    EXPECT_FLOAT_EQ(Form->CameraPitch, -5) << "one degree per pixel downwards";
    EXPECT_EQ(Form->MouseX, 130);
    EXPECT_EQ(Form->MouseY, 45);

    // Another button stops the rotation; moves are then ignored and the position kept.
    Form->GLFormMouseDown(TMouseButton::mbRight, 200, 200);
    EXPECT_EQ(Form->MouseButton, 2);
    Form->GLFormMouseMove(300, 300);
    EXPECT_FLOAT_EQ(Form->CameraYaw, 30);
    // 200 comes from the right button's press; the ignored move to 300 did not store its position.
    EXPECT_EQ(Form->MouseX, 200);
    Form->GLFormMouseUp();
    EXPECT_EQ(Form->MouseButton, 0);
    Form->GLFormMouseMove(0, 0);
    EXPECT_FLOAT_EQ(Form->CameraYaw, 30);

    Form->GLFormMouseDown(TMouseButton::mbMiddle, 0, 0);
    EXPECT_EQ(Form->MouseButton, 3);
    Form->GLFormMouseUp();

    // The angles are not limited.
    Form->GLFormMouseDown(TMouseButton::mbLeft, 0, 0);
    // Yaw carries on from the 30 left by the first drag: 30 + 500 = 530, with no wrap at 360.
    Form->GLFormMouseMove(500, 0);
    EXPECT_FLOAT_EQ(Form->CameraYaw, 530);
}

} // namespace
