// The display layer in a real context: projections read back from GL, the viewport rule, the
// context's life cycle on a real (offscreen SDL) window, and the font display lists.
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "platform/app.h"
#include "platform/font.h"
#include "test_support.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using testing_support::GLTest;

std::array<float, 16> Matrix(GLenum which) {
    std::array<float, 16> m{};
    glGetFloatv(which, m.data());
    return m;
}

class GLSetupTest : public GLTest {};

TEST_F(GLSetupTest, PerspectiveIsTheFrustumOfTheFieldOfViewAndAspect) {
    ResizeViewport(640, 480);
    ZFar = 500.0;
    SetPerspective();
    // glFrustum(l, r, b, t, n, f): m[0] = 2n/(r-l), m[5] = 2n/(t-b), m[10] = -(f+n)/(f-n),
    // m[14] = -2fn/(f-n), m[11] = -1.
    const double right = 0.5522847, top = 0.4142136, n = 1.0, f = 500.0;
    const auto p = Matrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(p[0], 2 * n / (2 * right), 1e-6);
    EXPECT_NEAR(p[5], 2 * n / (2 * top), 1e-6);
    EXPECT_NEAR(p[8], 0, 1e-7);
    EXPECT_NEAR(p[9], 0, 1e-7);
    EXPECT_NEAR(p[10], -(f + n) / (f - n), 1e-6);
    EXPECT_FLOAT_EQ(p[11], -1);
    EXPECT_NEAR(p[14], -2 * f * n / (f - n), 1e-5);
    EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX),
              (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    ZFar = 1000.0;
}

TEST_F(GLSetupTest, GLPerspectiveMultipliesTheCurrentMatrix) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 2, 2);
    GLPerspective(90, 1, 1, 10); // top = tan 45 = 1, so m[0] = 1 before the scale
    EXPECT_NEAR(Matrix(GL_PROJECTION_MATRIX)[0], 2.0, 1e-6);
}

TEST_F(GLSetupTest, OrthoMapsPixelsFromTheTopLeft) {
    ResizeViewport(640, 480);
    SetOrtho();
    const auto p = Matrix(GL_PROJECTION_MATRIX);
    // (x, y) -> (2x/640 - 1, 1 - 2y/480), z unchanged.
    EXPECT_FLOAT_EQ(p[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(p[5], -2.0f / 480);
    EXPECT_FLOAT_EQ(p[10], 1.0f);
    EXPECT_FLOAT_EQ(p[12], -1.0f);
    EXPECT_FLOAT_EQ(p[13], 1.0f);
    // A point drawn at pixel (10, 20) lands on window row 480 - 1 - 20.
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex2f(10.5f, 20.5f);
    glEnd();
    EXPECT_EQ(ReadPixel(10, 480 - 1 - 20), 0xFFFFFFFFu);
}

TEST_F(GLSetupTest, ResizeWithZeroHeightStoresTheSizeAndKeepsTheViewport) {
    ResizeViewport(320, 240);
    ResizeViewport(640, 0);
    EXPECT_EQ(GetViewWidth(), 640);
    EXPECT_EQ(GetViewHeight(), 0);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 320);
    EXPECT_EQ(vp[3], 240);
    // The projection for a zero height has an infinite aspect (its horizontal scale collapses),
    // and nothing traps.
    SetPerspective();
    EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX)[0], 0.0f);
    ResizeViewport(640, 480);
}

TEST_F(GLSetupTest, DoneOpenGLWithoutAContextDoesNothing) {
    ASSERT_FALSE(HasRenderingContext());
    DoneOpenGL();
    DoneOpenGL();
    EXPECT_FALSE(HasRenderingContext());
}

// Character n is drawn by list n and moves the raster position by its advance; codes outside
// the built range name no list.
TEST_F(GLSetupTest, FontListsDrawTheirCharacterAndOnlyThose) {
    auto face = platform::TFontFace::Open(platform::TFontSpec{});
    BuildFontLists(*face, 32, 110);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ResizeViewport(640, 480);
    SetOrtho();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);

    const auto drawAndCount = [&](std::uint8_t list, float& advancedBy) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glRasterPos2f(100, 100);
        glCallLists(1, GL_UNSIGNED_BYTE, &list); // as text is drawn
        float pos[4] = {};
        glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
        advancedBy = pos[0] - 100;
        int lit = 0;
        const auto pixels = ReadPixels();
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] > 128;
        return lit;
    };

    float advance = 0;
    EXPECT_GT(drawAndCount(65, advance), 10) << "list 65 draws an A";
    EXPECT_EQ(advance, face->Glyph(65).Advance);
    EXPECT_EQ(drawAndCount(32, advance), 0) << "a space draws nothing";
    EXPECT_GT(advance, 0) << "but moves on";
    for (std::uint8_t outside :
         {std::uint8_t{0}, std::uint8_t{31}, std::uint8_t{142}, std::uint8_t{200}}) {
        EXPECT_EQ(drawAndCount(outside, advance), 0) << int(outside);
        EXPECT_EQ(advance, 0) << int(outside);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The real path: a form's window on SDL's offscreen driver, the first clear with GL's own
// initial colour, then the configured clear colour, and a release that can be repeated.
TEST(InitOpenGLTest, ClearsWithTheInitialColourFirstAndReleasesOnce) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::TApplication app;
    app.Initialize();
    platform::TForm form;
    ClearColor[0] = 1;
    ClearColor[3] = 1;
    ASSERT_TRUE(InitOpenGL(form)) << "no GL context on the offscreen driver";
    ASSERT_TRUE(HasRenderingContext());
    std::uint8_t p[4] = {9, 9, 9, 9};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 0, 0}));
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 24);
    DoneOpenGL();
    EXPECT_FALSE(HasRenderingContext());
    DoneOpenGL();
    ClearColor[0] = 0;
    ClearColor[3] = 0;
}

} // namespace
