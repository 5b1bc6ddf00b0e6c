// Keyboard and mouse handlers of the main window. They run on the main thread from the render
// loop's message processing and change only state that the next frame reads: the held-control
// flags, the selection, the selected player's name, the debug-box switch and the camera angles.
// No handler consumes its key: the code passed in is left unchanged.
#include "app/screenshot.h"
#include "app/velkor1.h"
#include "models/q2_player.h"
#include "platform/key_codes.h"

void TGLForm::GLFormKeyDown(std::uint16_t& Key) {
    const bool hasRoster = Current >= 0 && !Roster.empty();
    const int count = static_cast<int>(Roster.size());
    switch (Key) {
    case platform::VK_BACK:
        if (hasRoster) {
            TQ2Player& player = *Roster[Current].Player;
            if (!player.Name.empty()) player.SetName(player.Name.substr(0, player.Name.size() - 1));
        }
        break;
    case platform::VK_ESCAPE:
        if (platform::Application) platform::Application->Terminate();
        break;
    case platform::VK_PRIOR:
        if (hasRoster && --Current < 0) Current += count;
        break;
    case platform::VK_NEXT:
        if (hasRoster && ++Current == count) Current = 0;
        break;
    case platform::VK_INSERT:
        ShowBoxes = !ShowBoxes;
        break;
    case platform::VK_F12:
        RequestScreenshot();
        break;
    default:
        InputFlags |= ControlFlagOfKey(Key);
        break;
    }
}

void TGLForm::GLFormKeyUp(std::uint16_t& Key) {
    InputFlags &= ~ControlFlagOfKey(Key);
}

void TGLForm::FormKeyPress(char& Key) {
    if (Current < 0 || Roster.empty()) return;
    if (static_cast<unsigned char>(Key) <= 31) return; // control characters
    TQ2Player& player = *Roster[Current].Player;
    player.SetName(player.Name + Key);
}

void TGLForm::GLFormMouseDown(platform::TMouseButton Button, int X, int Y) {
    MouseButton = static_cast<int>(Button) + 1;
    MouseX = X;
    MouseY = Y;
    SetMouseCapture();
}

void TGLForm::GLFormMouseMove(int X, int Y) {
    if (MouseButton != 1) return;
    // One pixel of drag turns the camera by one degree; the angles are not limited.
    CameraYaw += static_cast<float>(X - MouseX);
    CameraPitch += static_cast<float>(Y - MouseY);
    MouseX = X;
    MouseY = Y;
}

void TGLForm::GLFormMouseUp() {
    MouseButton = 0;
    ReleaseMouseCapture();
}
