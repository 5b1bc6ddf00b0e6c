// TTextLine: a line of text with exactly the pixels that the font lists of BuildFontLists(Font,
// First, Count) give it through glCallLists at the current raster position, drawn from one
// texture in one quad. Through the lists every glyph is a glBitmap of its own, which the
// rasteriser takes as a separate piece of work; here the text's mask is made again only when
// the text or the pixel it starts at changes.
//
// Contract of Draw(S), for the overlay (texturing off, raster positions at eye distance 0 so
// that fog leaves the text as it is):
// - nothing is drawn while the current raster position is invalid;
// - bytes First .. First+Count-1 set the pixels of their glyph's bits in the raster colour,
//   each glyph placed as glBitmap places it, and move the raster position on by the glyph's
//   advance; other bytes draw nothing and do not move;
// - a fully transparent raster colour draws nothing (the mask is applied by the alpha test);
// - every other piece of GL state is left as it was (matrices and matrix mode, bound texture,
//   texture environment, current texture coordinate and colour, enables, alpha test), apart
//   from the raster position moving on.
// Holds one texture (gl/texture.h, whose rule says when its name is deleted) from the first Draw
// that has pixels to show. Main thread only.
#pragma once

#include "gl/texture.h"
#include "platform/font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTextLine {
public:
    TTextLine(std::shared_ptr<platform::TFontFace> Font, int First, int Count);
    TTextLine(const TTextLine&) = delete;
    TTextLine& operator=(const TTextLine&) = delete;

    void Draw(const std::string& S);

private:
    // Makes the mask of S with its first glyph at raster position (X, Y); false when nothing
    // of S has pixels.
    bool Layout(const std::string& S, float X, float Y);

    std::shared_ptr<platform::TFontFace> Font;
    int First, Count;
    TGLTexture Texture; // none until the first Draw with pixels
    int TextureWidth = 0, TextureHeight = 0;
    // The text last laid out, where, and what it gave.
    std::string Text;
    float RasterX = 0, RasterY = 0;
    bool LaidOut = false, HasPixels = false;
    int Left = 0, Bottom = 0, Width = 0, Height = 0; // the mask's window rectangle
    float Advance = 0;                               // how far the raster position moves
    std::vector<std::uint8_t> Mask;                  // Width x Height, 255 where a bit is set
};
