/*
 * Draws text by turning colours into ready-made pixel bytes and writing them in horizontal spans.
 * TextOut gets its font from Face, converts the brush and font colours once for the bitmap's
 * format, fills the text cell and then sets the glyphs over it. Clipping lives in FillSpan, so
 * coordinates passed to it may lie outside the bitmap.
 */
#include "platform/canvas.h"

#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>

namespace platform {

void TCanvas::SetFont(const TFontSpec& spec) {
    Spec = spec;
    // Dropping the old face makes the next Face() open one from the new spec.
    FacePtr.reset();
}

void TCanvas::SetFont(std::shared_ptr<TFontFace> face, const TFontSpec& spec) {
    // The spec matters even beside a given face: TextOut takes the ink colour from it, and Face()
    // opens from it if the face is null.
    Spec = spec;
    FacePtr = std::move(face);
}

TFontFace& TCanvas::Face() {
    if (!FacePtr) FacePtr = TFontFace::Open(Spec);
    return *FacePtr;
}

namespace {

// The palette index nearest to rgb (8-bit bitmaps), or rgb's bytes in blue-green-red order.
struct TPixelValue {
    std::uint8_t Bytes[3] = {0, 0, 0};
    std::size_t Size = 3;
};

TPixelValue PixelValue(const TBitmap& bm, std::uint32_t rgb) {
    TPixelValue v;
    if (bm.PixelFormat() == TPixelFormat::pf24bit) {
        v.Bytes[0] = rgb & 0xFF;
        v.Bytes[1] = (rgb >> 8) & 0xFF;
        v.Bytes[2] = (rgb >> 16) & 0xFF;
        return v;
    }
    int best = 0, bestDist = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = bm.Palette()[i];
        const int dr = e.Red - static_cast<int>((rgb >> 16) & 0xFF);
        const int dg = e.Green - static_cast<int>((rgb >> 8) & 0xFF);
        const int db = e.Blue - static_cast<int>(rgb & 0xFF);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) bestDist = d, best = i;
    }
    v.Bytes[0] = static_cast<std::uint8_t>(best);
    v.Size = 1;
    return v;
}

// Sets the pixels x0 <= x < x1 of row y, clipped to the bitmap.
void FillSpan(TBitmap& bm, int x0, int x1, int y, const TPixelValue& v) {
    if (y < 0 || y >= bm.Height()) return;
    // Clipping comes before the address is computed, since a negative x0 cast to size_t would
    // become huge; the span -2 to 3 becomes 0 to 3.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bm.Width());
    if (x0 >= x1) return;
    std::uint8_t* p = bm.ScanLine(y) + v.Size * static_cast<std::size_t>(x0);
    for (int x = x0; x < x1; ++x, p += v.Size)
        std::memcpy(p, v.Bytes, v.Size);
}

} // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
    TFontFace& face = Face();
    const TSize extent = face.TextExtent(text);
    const TPixelValue brush = PixelValue(Target, BrushColor);
    const TPixelValue ink = PixelValue(Target, Spec.Color);
    for (int row = 0; row < extent.Height; ++row)
        FillSpan(Target, x, x + extent.Width, y + row, brush);
    int pen = x;
    const int baseline = y + face.Ascender();
    for (unsigned char c : text) {
        const TGlyph& g = face.Glyph(c);
        for (int gy = 0; gy < g.Height; ++gy) {
            // Top counts rows up from the baseline: with y = 10, an ascender of 12 and Top = 9,
            // the baseline is 22 and the glyph starts at row 13.
            const int py = baseline - g.Top + gy;
            // Each run of set bits is one span.
            for (int gx = 0; gx < g.Width;) {
                if (!g.Bit(gx, gy)) {
                    ++gx;
                    continue;
                }
                int run = gx + 1;
                while (run < g.Width && g.Bit(run, gy))
                    ++run;
                FillSpan(Target, pen + g.Left + gx, pen + g.Left + run, py, ink);
                gx = run;
            }
        }
        pen += g.Advance;
    }
}

} // namespace platform
