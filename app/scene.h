// The parts of the main window's frame that velkor-tool render draws too, so that a rendered
// player is the demo's own drawing of it. Both need a current GL context with the scene's fixed
// state (SetFixedGLState) and the perspective projection loaded (SetPerspective).
#pragma once

struct TPlayerSlot;

// Loads the camera onto the model-view matrix: 200 units behind and 20 above the centre of view,
// tilted 30 degrees down to the ground, looking along the heading of the selected player, turned
// by the camera's yaw and pitch (degrees).
void LookFromBehind(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch);

// Draws the slot's player at its place and heading (shadow pass, textured pass, OnDraw hook);
// the model-view matrix is left as it was.
void DrawPlayerAt(const TPlayerSlot& Slot);
