// A player's name tag (gl/name_tag.h): its texture shows the name measured and drawn in the
// canvas font, the right way up and facing -y, cut to what the largest texture takes, and goes
// with the tag while a context is current.
#include "gl/name_tag.h"

#include "gl/gl_binding.h"
#include "platform/canvas.h"
#include "platform/gl_current.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t RGB(std::uint32_t rgba) {
    return rgba >> 8;
}

// A tag in the canvas's own font on a 64 x 64 context.
class TagTest : public testing_support::GLTest {
protected:
    TagTest() : GLTest(64, 64) {}
    void SetUp() override {
        GLTest::SetUp();
        T = std::make_unique<TNameTag>();
        T->Prepare();
    }
    void TearDown() override {
        T.reset();
        GLTest::TearDown();
    }
    std::unique_ptr<TNameTag> T;
    // The tag texture as 0xRRGGBB texels, bottom row first.
    std::vector<std::uint32_t> TagTexels(int& w, int& h) const {
        T->Texture.Bind();
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 |
                     rgb[3 * i + 2];
        return out;
    }

    // Checks the tag of text `shown` (all of Name, or its beginning when too long): sizes,
    // fractions, and a texture of black text on white exactly in the W x H area it says.
    void ExpectTag(const std::string& shown) {
        const platform::TSize e = T->Bitmap.Canvas().TextExtent(shown);
        const int tw = e.Width + 2, th = e.Height + 2;
        const int bw = NextPowerOfTwo(tw), bh = NextPowerOfTwo(th);
        EXPECT_EQ(T->Bitmap.Width(), bw);
        EXPECT_EQ(T->Bitmap.Height(), bh);
        EXPECT_FLOAT_EQ(T->U, static_cast<float>(tw) / bw);
        EXPECT_FLOAT_EQ(T->V, static_cast<float>(th) / bh);
        EXPECT_FLOAT_EQ(T->Width, tw / 4.0f);
        EXPECT_FLOAT_EQ(T->Height, th / 4.0f);
        EXPECT_FLOAT_EQ(T->Alpha, 0.5f);

        // The same text drawn on a fresh bitmap: the texture shows it the right way up.
        platform::TBitmap ref;
        ref.SetSize(bw, bh);
        ref.Canvas().TextOut(1, bh - th, shown);

        int w = 0, h = 0;
        const auto texels = TagTexels(w, h);
        ASSERT_EQ(w, bw);
        ASSERT_EQ(h, bh);
        int black = 0, mismatches = 0, outside = 0;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = texels[static_cast<std::size_t>(r) * w + x];
                ASSERT_TRUE(c == 0 || c == 0xFFFFFF) << "texel " << x << "," << r;
                if (c != ref.PixelRGB(x, bh - 1 - r)) ++mismatches;
                if (c != 0) continue;
                ++black;
                // Texture row 0 is the bitmap's bottom row; text rows are 2 .. th - 1.
                if (r < 2 || r >= th || x < 1 || x >= tw - 1) ++outside;
            }
        EXPECT_GT(black, 0) << "no text in the tag";
        EXPECT_EQ(outside, 0) << "ink outside the tag area";
        EXPECT_EQ(mismatches, 0) << "texture differs from the text";
    }
};

TEST_F(TagTest, SizesAndTextureFollowTheMeasuredName) {
    // Longest first: a shorter name must leave nothing of the longer one behind.
    for (const std::string name :
         {"Dr. Strangelove the Magnificent, Lord of All Velkor", "Velkor", "A", "jQ|"}) {
        SCOPED_TRACE(name);
        T->SetName(name);
        EXPECT_EQ(T->Name, name);
        ExpectTag(name);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TagTest, SameNameDoesNothingAndEmptyNameDrawsNoTag) {
    T->SetName("Bob");
    T->Alpha = 1;
    T->SetName("Bob");
    EXPECT_EQ(T->Alpha, 1.0f);

    T->SetName("");
    EXPECT_FLOAT_EQ(T->Width, 0.5f);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -8, 8);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0); // look along +y with +z up
    glColor3f(1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    T->Draw();
    EXPECT_EQ(RGB(ReadPixel(W / 2, H / 2)), 0x00000000u);
}

TEST_F(TagTest, DrawTagShowsTheTextFacingMinusY) {
    T->SetName("MW");
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-T->Width, T->Width, -T->Height, T->Height, -8, 8);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0); // eye on -y looking along +y, +z up, +x right
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    T->Draw();
    // The whole view is the tag: white paper with black ink, no background left.
    int ink = 0;
    const auto px = ReadPixels();
    for (std::size_t i = 0; i < px.size(); i += 4) {
        EXPECT_FALSE(px[i] == 255 && px[i + 1] == 0) << "background at " << i / 4;
        if (px[i] < 128) ++ink;
    }
    EXPECT_GT(ink, 0);
    // The margins stay white right to the quad's edges: no border colour filtered in.
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
        EXPECT_EQ(RGB(ReadPixel(x, y)), 0xFFFFFFu) << x << "," << y;
    // From the other side the tag is culled.
    glClear(GL_COLOR_BUFFER_BIT);
    glRotatef(180, 0, 0, 1);
    T->Draw();
    EXPECT_EQ(RGB(ReadPixel(W / 2, H / 2)), 0xFF0000u);
}

TEST_F(TagTest, NameTooWideForATextureShowsTheBeginningThatFits) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int limit = std::min<int>(maxSize, platform::TBitmap::MaxSide);
    const std::string head = "Hello";
    std::string name = head + " ";
    while (T->Bitmap.Canvas().TextExtent(name).Width < 2 * limit)
        name += std::string(100, 'W');

    T->SetName("Bob"); // a tag that must not survive
    T->SetName(name);
    EXPECT_EQ(T->Name, name) << "the name itself stays whole";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_LE(T->Bitmap.Width(), limit);
    EXPECT_LE(T->U * T->Bitmap.Width(), static_cast<float>(limit));

    int w = 0, h = 0;
    const auto texels = TagTexels(w, h);
    ASSERT_EQ(w, T->Bitmap.Width()) << "the texture holds the new tag";
    // Its first columns read "Hello", as a tag named "Hello" does.
    const int headWidth = T->Bitmap.Canvas().TextExtent(head).Width;
    TNameTag other;
    other.Prepare();
    other.SetName(head);
    other.Texture.Bind();
    int ow = 0, oh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &ow);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &oh);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(ow) * oh * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    ASSERT_EQ(oh, h);
    int black = 0;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < headWidth; ++x) {
            const std::uint8_t* o = &rgb[(static_cast<std::size_t>(r) * ow + x) * 3];
            const std::uint32_t expect =
                std::uint32_t{o[0]} << 16 | std::uint32_t{o[1]} << 8 | o[2];
            EXPECT_EQ(texels[static_cast<std::size_t>(r) * w + x], expect) << x << "," << r;
            black += expect == 0;
        }
    EXPECT_GT(black, 0);
}

TEST_F(TagTest, TagTextureGoesWithTheTagWhileAContextIsCurrent) {
    EXPECT_NE(T->Texture.Name(), 0u) << "named by Prepare, before any name";
    T->SetName("x");
    const GLuint name = T->Texture.Name();
    EXPECT_TRUE(platform::HasCurrentGLContext());
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    T.reset();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(TagTest, TagOutlivingItsContextDoesNotTouchGL) {
    T->SetName("x");
    Context.reset();
    EXPECT_FALSE(platform::HasCurrentGLContext());
    T.reset(); // must not call into GL without a context
}

} // namespace
