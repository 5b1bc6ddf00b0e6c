// The overlays' pass state over the scene's kept state: a rectangle drawn in window pixels shows
// whichever way its corners wind, so that no new overlay vanishes under the kept face culling.
#include "app/overlay.h"

#include "app/scene.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "test_support.h"

namespace {

using testing_support::GLTest;

class Overlay : public GLTest {};

TEST_F(Overlay, ARectangleShowsWhicheverWayItWinds) {
    ResizeViewport(W, H);
    SetFixedGLState(); // the kept state: back faces culled
    struct Case {
        const char* What;
        int X0, Y0, X1, Y1; // glRecti's corners, window pixels from the top left
    };
    const Case cases[] = {
        {"from the top left (clockwise on the screen)", 300, 220, 340, 260},
        {"from the top right (counter-clockwise on the screen)", 340, 220, 300, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetOverlayPassState();
        glColor3f(0, 1, 0);
        glRecti(c.X0, c.Y0, c.X1, c.Y1);
        SetKeptState();
        EXPECT_EQ(ReadPixel(320, H - 240), 0x00FF00FFu);
    }
}

} // namespace
