// Frustum: the six planes of the current view volume, taken from OpenGL's projection and
// model-view matrices, and the bounding-sphere test the scene uses to skip hidden players.
//
// The planes live in the frame in which the model-view matrix was read (the world frame when
// no per-object transform is applied yet). They are normalised: a plane's value at a point is a
// signed distance in that frame's units, positive inside the view volume.
//
// FrustumPlanes is zero at program start (so every sphere is culled until the first
// extraction), written only by ExtractFrustum and read by SphereInFrustum. Main thread only;
// ExtractFrustum needs a current OpenGL context.
#pragma once

#include <array>

// The plane a*x + b*y + c*z + d = 0, positive inside the view volume.
struct TPlane {
    float a = 0, b = 0, c = 0, d = 0;
};

// Plane indices. The order matters: SphereInFrustum treats near and far apart from the sides.
enum : int {
    fpRight = 0,
    fpLeft = 1,
    fpTop = 2,
    fpBottom = 3,
    fpNear = 4,
    fpFar = 5,
};

extern std::array<TPlane, 6> FrustumPlanes;

// Reads GL_PROJECTION_MATRIX and GL_MODELVIEW_MATRIX and overwrites all six planes.
void ExtractFrustum();
// The same from two column-major matrices (element 4 * column + row) given directly.
void ExtractFrustum(const float Projection[16], const float ModelView[16]);
// Scales plane Index (0..5) to a unit normal, d with it. A zero normal gives non-finite
// coefficients (no trap: floating-point exceptions are masked).
void NormalizePlane(int Index);

// True when the sphere counts as visible: its centre lies strictly between the near and far
// planes (the radius plays no part there), and on the inner side of each side plane or less than
// Radius outside it. Stops at the first plane that fails.
bool SphereInFrustum(float X, float Y, float Z, float Radius);
