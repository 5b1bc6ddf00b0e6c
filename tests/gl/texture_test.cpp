// The texture handle in real contexts: who deletes a name and in which context, and texels that
// arrive as given whatever pixel store the caller left set (drawn and read back).
#include "gl/texture.h"

#include "gl/gl_binding.h"
#include "platform/offscreen_gl.h"
#include "test_support.h"

#include <array>
#include <cstdint>
#include <memory>

namespace {

class TextureHandle : public testing_support::GLTest {
protected:
    TextureHandle() : GLTest(4, 2) {}
    // A texture of one white texel.
    static TGLTexture OneTexel() {
        static const std::uint8_t white[3] = {255, 255, 255};
        TGLTexture t = TGLTexture::Create();
        t.Upload(GL_RGB, {1, 1, GL_RGB, 1, white});
        return t;
    }
};

TEST_F(TextureHandle, OnlyTheHandleHoldingANameDeletesIt) {
    TGLTexture a = OneTexel();
    const GLuint name = a.Name();
    {
        TGLTexture b = std::move(a);
        EXPECT_EQ(a.Name(), 0u);
        a.Reset(); // holds nothing: deletes nothing
        EXPECT_TRUE(glIsTexture(name));
        EXPECT_EQ(b.Name(), name);
    }
    EXPECT_FALSE(glIsTexture(name));

    // Assigned over, a held name goes; the one moved in stays.
    TGLTexture c = OneTexel();
    TGLTexture d = OneTexel();
    const GLuint old = c.Name(), moved = d.Name();
    c = std::move(d);
    EXPECT_FALSE(glIsTexture(old));
    EXPECT_TRUE(glIsTexture(moved));
    EXPECT_EQ(c.Name(), moved);
}

TEST_F(TextureHandle, ANameIsDeletedOnlyWhileItsOwnContextIsCurrent) {
    TGLTexture mine = OneTexel();
    TGLTexture alsoMine = OneTexel();
    const GLuint name = mine.Name();
    {
        platform::TOffscreenGL other(1, 1); // current now
        // The other context's own texture of the same name.
        glBindTexture(GL_TEXTURE_2D, name);
        const std::uint8_t black[3] = {};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, black);
        ASSERT_TRUE(glIsTexture(name));
        mine.Reset();
        EXPECT_TRUE(glIsTexture(name)) << "the other context's texture was deleted";
    } // no context is current now
    alsoMine.Reset();
    Context->MakeCurrent();
    EXPECT_TRUE(glIsTexture(name)) << "left to its own context";
    EXPECT_EQ(mine.Name(), 0u);
    EXPECT_EQ(alsoMine.Name(), 0u);
}

TEST_F(TextureHandle, TexelsArriveAsGivenWhateverPixelStoreWasSetAndThatStoreStays) {
    // Rows of 4 RGB texels, packed (12 bytes: no padding at alignment 1), then one texel of
    // another colour over (2, 1).
    const std::array<std::uint8_t, 24> texels = {
        10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, // row 0
        1,  2,  3,  4,  5,  6,  7,  8,  9,  11,  12,  13};
    const std::uint8_t patch[3] = {200, 201, 202};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    TGLTexture t = TGLTexture::Create();
    t.Upload(GL_RGB, {4, 2, GL_RGB, 1, texels.data()});
    t.UploadPart(2, 1, {1, 1, GL_RGB, 1, patch});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (const auto& [what, value] :
         {std::pair{GL_UNPACK_ALIGNMENT, 8}, std::pair{GL_UNPACK_ROW_LENGTH, 7},
          std::pair{GL_UNPACK_SKIP_ROWS, 1}, std::pair{GL_UNPACK_SKIP_PIXELS, 1}}) {
        GLint now = 0;
        glGetIntegerv(what, &now);
        EXPECT_EQ(now, value) << "the caller's pixel store " << what;
    }

    // One window pixel per texel.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(4, 0);
    glTexCoord2f(1, 1);
    glVertex2f(4, 2);
    glTexCoord2f(0, 1);
    glVertex2f(0, 2);
    glEnd();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = x == 2 && y == 1 ? patch : &texels[(y * 4 + x) * 3];
            const std::uint32_t rgba = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                       std::uint32_t{p[2]} << 8 | 0xFF;
            EXPECT_EQ(ReadPixel(x, y), rgba) << x << "," << y;
        }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
