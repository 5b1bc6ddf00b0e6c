// TCanvas: drawing onto a TBitmap, the part the program needs: a font, the size of a text in it,
// and text output. Text is drawn opaque: the text cell (TextExtent wide, line height high, its
// top-left corner at the given point) is first filled with the brush colour, then the glyphs are
// set in the font colour. Pixels outside the bitmap are clipped. Black on white by default.
#pragma once

#include "platform/font.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : Target(bitmap) {}

    // The font the canvas draws with (opened on first use when only a spec was given).
    void SetFont(const TFontSpec& spec);
    void SetFont(std::shared_ptr<TFontFace> face, const TFontSpec& spec);
    const TFontSpec& Font() const { return Spec; }
    TFontFace& Face();

    std::uint32_t BrushColor = 0xFFFFFF; // 0xRRGGBB

    TSize TextExtent(const std::string& text) { return Face().TextExtent(text); }
    void TextOut(int x, int y, const std::string& text);

private:
    TBitmap& Target;
    TFontSpec Spec;
    std::shared_ptr<TFontFace> FacePtr;
};

} // namespace platform
