// The parts of the main window's frame that velkor-tool render draws too, so that a rendered
// player is the demo's own drawing of it. Both need a current GL context with the scene's fixed
// state (SetFixedGLState) and the perspective projection loaded (SetPerspective).
#pragma once

struct TPlayerSlot;
struct TShadowTint;

// The camera of one frame, computed once by LookFromBehind; the view volume, the turn of the
// name tags and the radar are derived from it. Matrices are column-major (element
// 4 * column + row), as GL keeps them.
struct TCamera {
    float Projection[16] = {}; // the projection in force when the camera was loaded
    float ModelView[16] = {};  // world to eye: what LookFromBehind loaded
    // The turn that makes a plane facing -y (x right, z up) face the eye: its columns are the
    // eye's right, forward and up directions in the world frame (the basis of ModelView's
    // rotation, reordered).
    float FacingTurn[16] = {};
    float TargetX = 0, TargetY = 0; // place of the selected player, world units
    float Heading = 0;              // heading of the selected player, degrees
};

// Loads the camera onto the model-view matrix: 200 units behind and 20 above the centre of view,
// tilted 30 degrees down to the ground, looking along the heading of the selected player, turned
// by the camera's yaw and pitch (degrees). Returns it, read back with the projection in force.
TCamera LookFromBehind(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch);

// Draws the slot's player at its place and heading (shadow pass tinted by Tint, textured pass,
// OnDraw hook); Tint is left as the tint of the next player's shadow (see TShadowTint). The
// model-view matrix is left as it was.
void DrawPlayerAt(const TPlayerSlot& Slot, TShadowTint& Tint);
