/*
 * Draws a line of text as one textured quad, on the pixels where the glyph display lists would
 * have put it. Draw takes the current raster position and compares it and the text with what was
 * last laid out; only on a change does it call Layout, which composes the glyphs into Mask, and
 * upload the result. It then draws the quad and moves the raster position on, so calls can follow
 * one another like list calls. A current context is needed throughout.
 */
#include "gl/text_line.h"

#include "gl/gl_binding.h"

#include <algorithm>
#include <climits>
#include <cmath>

TTextLine::TTextLine(std::shared_ptr<platform::TFontFace> font, int first, int count)
    : Font(std::move(font)), First(first), Count(count) {}

bool TTextLine::Layout(const std::string& s, float x, float y) {
    // Where glBitmap puts each glyph: the raster position plus a small epsilon minus the
    // bitmap's origin, rounded down, in single precision (the glyph lists' origin is
    // (-Left, Height - Top)); the position then moves on by the advance.
    struct Placed {
        // Points into the font, so references returned by Glyph must stay valid while the later
        // characters are fetched.
        const platform::TGlyph* Glyph;
        int X, Y;
    };
    std::vector<Placed> placed;
    constexpr float Epsilon = 0.0001f;
    float rx = x;
    int left = INT_MAX, bottom = INT_MAX, right = INT_MIN, top = INT_MIN;
    for (const char ch : s) {
        // Through unsigned char, codes above 127 stay positive where char is signed. Characters
        // outside the range are skipped without any advance.
        const int c = static_cast<unsigned char>(ch);
        if (c < First || c >= First + Count) continue;
        const platform::TGlyph& g = Font->Glyph(static_cast<std::uint8_t>(c));
        if (g.Width > 0 && g.Height > 0) {
            // For example, rx 10 with Left 1 gives gx 11, and y 20 with Height 10 and Top 8 gives
            // gy 18. The epsilon keeps a position such as 9.99999 from falling to the pixel below.
            const int gx = static_cast<int>(std::floor(rx + Epsilon - static_cast<float>(-g.Left)));
            const int gy =
                static_cast<int>(std::floor(y + Epsilon - static_cast<float>(g.Height - g.Top)));
            placed.push_back({&g, gx, gy});
            left = std::min(left, gx);
            bottom = std::min(bottom, gy);
            right = std::max(right, gx + g.Width);
            top = std::max(top, gy + g.Height);
        }
        rx += static_cast<float>(g.Advance);
    }
    // Set before the early return, so a line of blanks still moves the raster position. The box
    // and mask then keep their old values, which Draw ignores because HasPixels is false.
    Advance = rx - x;
    if (placed.empty()) return false;
    Left = left;
    Bottom = bottom;
    Width = right - left;
    Height = top - bottom;
    Mask.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0);
    for (const Placed& p : placed)
        for (int j = 0; j < p.Glyph->Height; ++j) {
            // Glyph rows run top-down, mask rows bottom-up as the window's.
            const std::size_t row =
                static_cast<std::size_t>(p.Y - Bottom + p.Glyph->Height - 1 - j);
            std::uint8_t* out = &Mask[row * static_cast<std::size_t>(Width)] + (p.X - Left);
            // Only set bits are written, so a glyph whose box overlaps its neighbour's does not
            // erase it.
            for (int i = 0; i < p.Glyph->Width; ++i)
                if (p.Glyph->Bit(i, j)) out[i] = 255;
        }
    return true;
}

void TTextLine::Draw(const std::string& s) {
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    // OpenGL ignores glBitmap at an invalid raster position, so nothing is drawn or moved here
    // either.
    if (!valid) return;
    float raster[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);

    // The position is compared exactly because each glyph is rounded to a pixel on its own: a
    // fractional shift can change the spacing inside the mask, not just its place.
    if (!LaidOut || s != Text || raster[0] != RasterX || raster[1] != RasterY) {
        Text = s;
        RasterX = raster[0];
        RasterY = raster[1];
        LaidOut = true;
        HasPixels = Layout(s, raster[0], raster[1]);
        if (HasPixels) {
            if (!Texture) Texture = TGLTexture::Create();
            glPushAttrib(GL_TEXTURE_BIT); // the binding
            // The texture only grows. A 100 x 20 line gets 128 x 32 texels, and a later 60 x 14
            // line reuses them. The filters need setting only when the storage is made anew.
            if (Width > TextureWidth || Height > TextureHeight) {
                TextureWidth = std::max(TextureWidth, NextPowerOfTwo(Width));
                TextureHeight = std::max(TextureHeight, NextPowerOfTwo(Height));
                Texture.Upload(GL_ALPHA, {TextureWidth, TextureHeight, GL_ALPHA, 1, nullptr});
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            }
            // Texels outside this part may still hold an earlier, larger line; the texture
            // coordinates below stop at Width and Height to leave them out.
            Texture.UploadPart(0, 0, {Width, Height, GL_ALPHA, 1, Mask.data()});
            glPopAttrib();
        }
    }

    if (HasPixels) {
        glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT |
                     GL_TRANSFORM_BIT);
        // Window pixels, y up, as glBitmap counts them.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // One unit is one window pixel, offset by the viewport's origin, so the mask's box can be
        // used directly as vertex coordinates.
        glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1,
                1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        Texture.Bind();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_ALPHA_TEST);
        // Texels with alpha 0 are dropped, so the gaps between glyphs write neither colour nor
        // depth.
        glAlphaFunc(GL_GREATER, 0);
        // The raster colour is the colour the bitmaps would have had.
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
        glColor4fv(colour);
        // A 100 x 20 mask in a 128 x 32 texture gives u 0.78125 and v 0.625.
        const float u = static_cast<float>(Width) / static_cast<float>(TextureWidth);
        const float v = static_cast<float>(Height) / static_cast<float>(TextureHeight);
        const float x0 = static_cast<float>(Left), y0 = static_cast<float>(Bottom);
        const float x1 = x0 + static_cast<float>(Width), y1 = y0 + static_cast<float>(Height);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x0, y0);
        glTexCoord2f(u, 0);
        glVertex2f(x1, y0);
        glTexCoord2f(u, v);
        glVertex2f(x1, y1);
        glTexCoord2f(0, v);
        glVertex2f(x0, y1);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // GL_CURRENT_BIT also saves the raster position, so the advance must come after this pop
        // or it would be undone. The pop also restores the caller's matrix mode.
        glPopAttrib();
    }
    // The raster position moves on as through the lists; a bitmap without pixels only moves it.
    glBitmap(0, 0, 0, 0, Advance, 0, nullptr);
}
