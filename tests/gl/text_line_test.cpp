// A text line drawn from its texture against the same text through the font lists: the same
// pixels, the same raster position afterwards, and the rest of the GL state as it was.
#include "gl/text_line.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "platform/font.h"
#include "test_support.h"

#include <array>
#include <string>

namespace {

using testing_support::GLTest;

class TextLineTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        Face = platform::TFontFace::Open(platform::TFontSpec{});
        BuildFontLists(*Face, 32, 110);
        ResizeViewport(W, H);
        // The overlay's state: a pixel projection, depth test and texturing off, fog on.
        SetOrtho();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 100.0f);
        glFogf(GL_FOG_END, 500.0f);
        glClearColor(0.2f, 0.3f, 0.4f, 1);
    }
    struct Drawn {
        std::vector<std::uint8_t> Pixels;
        std::array<float, 4> Raster{};
    };
    // Clears, sets the colour and the raster position, draws (with the current colour set to
    // black first: the text keeps the colour the raster position took), and reads back.
    template <class DrawFn>
    Drawn Draw(const std::array<float, 3>& colour, float x, float y, DrawFn&& draw) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(colour[0], colour[1], colour[2]);
        glRasterPos2f(x, y);
        glColor3f(0, 0, 0);
        draw();
        Drawn d;
        glGetFloatv(GL_CURRENT_RASTER_POSITION, d.Raster.data());
        d.Pixels = ReadPixels();
        return d;
    }
    std::shared_ptr<platform::TFontFace> Face;
};

TEST_F(TextLineTest, SamePixelsAndRasterPositionAsTheFontLists) {
    struct Case {
        std::string Text;
        float X, Y;
        std::array<float, 3> Colour;
    };
    const Case cases[] = {
        {"Velkor - 60 fps (16 ms) 3 of 8 hidden", 2, 12, {1, 1, 1}},
        {"Velkor - 60 fps (16 ms) 3 of 8 hidden", 2, 12, {1, 1, 1}}, // again, from the texture
        {"Velkor - 61 fps (15 ms) 0 of 1 hidden", 2, 12, {1, 1, 1}},
        {"gjpqy |@ W_", 100.3f, 57.7f, {1, 0.5f, 0}}, // between pixels, another colour
        {std::string("\x01"
                     "A\x8F\xC8 b\x7F",
                     7),
         300.5f,
         470.5f,
         {0, 1, 1}},                         // bytes outside
        {"   ", 10, 10, {1, 1, 1}},          // no pixels
        {"off the left", -3, 12, {1, 1, 1}}, // an invalid raster position draws nothing
        {"past the right edge of the window", 560, 240, {1, 1, 1}},
    };
    TTextLine line(Face, 32, 110);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const Drawn lists = Draw(c.Colour, c.X, c.Y, [&] {
            glCallLists(static_cast<GLsizei>(c.Text.size()), GL_UNSIGNED_BYTE, c.Text.data());
        });
        // Some state the text must leave alone: a bound texture and a texture coordinate.
        GLuint other = 0;
        glGenTextures(1, &other);
        glBindTexture(GL_TEXTURE_2D, other);
        glTexCoord2f(0.25f, 0.75f);
        const Drawn quad = Draw(c.Colour, c.X, c.Y, [&] { line.Draw(c.Text); });
        EXPECT_EQ(quad.Raster, lists.Raster);
        long differing = 0, changed = 0;
        for (std::size_t i = 0; i < lists.Pixels.size(); i += 4) {
            differing += lists.Pixels[i] != quad.Pixels[i] ||
                         lists.Pixels[i + 1] != quad.Pixels[i + 1] ||
                         lists.Pixels[i + 2] != quad.Pixels[i + 2];
            changed += lists.Pixels[i] != 51; // not the clear colour's red
        }
        EXPECT_EQ(differing, 0);
        if (c.Text[0] != ' ' && c.X > 0) {
            EXPECT_GT(changed, 20) << "the text shows";
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), other);
        GLfloat st[4];
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, st);
        EXPECT_EQ(st[0], 0.25f);
        EXPECT_EQ(st[1], 0.75f);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        glDeleteTextures(1, &other);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
