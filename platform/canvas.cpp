#include "platform/canvas.h"

#include "platform/bitmap.h"

namespace platform {

void TCanvas::SetFont(const TFontSpec& spec) {
    Spec = spec;
    FacePtr.reset();
}

void TCanvas::SetFont(std::shared_ptr<TFontFace> face, const TFontSpec& spec) {
    Spec = spec;
    FacePtr = std::move(face);
}

TFontFace& TCanvas::Face() {
    if (!FacePtr) FacePtr = TFontFace::Open(Spec);
    return *FacePtr;
}

namespace {

void PutPixel(TBitmap& bm, int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= bm.Width() || y >= bm.Height()) return;
    std::uint8_t* line = bm.ScanLine(y);
    if (bm.PixelFormat() == TPixelFormat::pf24bit) {
        std::uint8_t* p = line + 3 * static_cast<std::size_t>(x);
        p[0] = rgb & 0xFF;
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
    } else {
        // 8-bit: the nearest palette entry.
        int best = 0, bestDist = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            const TPaletteEntry& e = bm.Palette()[i];
            const int dr = e.Red - static_cast<int>((rgb >> 16) & 0xFF);
            const int dg = e.Green - static_cast<int>((rgb >> 8) & 0xFF);
            const int db = e.Blue - static_cast<int>(rgb & 0xFF);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDist) bestDist = d, best = i;
        }
        line[x] = static_cast<std::uint8_t>(best);
    }
}

} // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
    TFontFace& face = Face();
    const TSize extent = face.TextExtent(text);
    for (int row = 0; row < extent.Height; ++row)
        for (int col = 0; col < extent.Width; ++col)
            PutPixel(Target, x + col, y + row, BrushColor);
    int pen = x;
    const int baseline = y + face.Ascender();
    for (unsigned char c : text) {
        const TGlyph& g = face.Glyph(c);
        for (int gy = 0; gy < g.Height; ++gy)
            for (int gx = 0; gx < g.Width; ++gx)
                if (g.Bit(gx, gy))
                    PutPixel(Target, pen + g.Left + gx, baseline - g.Top + gy, Spec.Color);
        pen += g.Advance;
    }
}

} // namespace platform
