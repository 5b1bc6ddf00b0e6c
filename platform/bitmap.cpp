/*
 * Keeps a picture's pixels in one byte vector and refills it when the size or the pixel format
 * changes. A change copies the old picture aside, updates the fields from which Stride and
 * ScanLine compute, refills the memory and lets CopyPixels bring back the part that still fits.
 * Addresses obtained earlier from ScanLine or Bits must be fetched again afterwards. Copies and
 * moves leave the canvas out, because a canvas holds a reference to the bitmap it was made for.
 */
#include "platform/bitmap.h"

#include "platform/canvas.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {

TBitmap::TBitmap() = default;
// Defined here, where canvas.h makes TCanvas complete, because destroying the unique_ptr needs the
// full type.
TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other)
    : Format(other.Format), W(other.W), H(other.H), Pixels(other.Pixels), Colors(other.Colors),
      PaletteCount(other.PaletteCount) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other) {
        Format = other.Format;
        W = other.W;
        H = other.H;
        Pixels = other.Pixels;
        Colors = other.Colors;
        PaletteCount = other.PaletteCount;
    }
    return *this;
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : Format(other.Format), W(other.W), H(other.H), Pixels(std::move(other.Pixels)),
      Colors(other.Colors), PaletteCount(other.PaletteCount) {
    // The source becomes 0 x 0 so that its size agrees with its emptied pixel memory; its format
    // and palette stay.
    other.W = other.H = 0;
    other.Pixels.clear();
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    if (this != &other) {
        Format = other.Format;
        W = other.W;
        H = other.H;
        Pixels = std::move(other.Pixels);
        Colors = other.Colors;
        PaletteCount = other.PaletteCount;
        other.W = other.H = 0;
        other.Pixels.clear();
    }
    return *this;
}

std::size_t TBitmap::StrideFor(int width, TPixelFormat format) {
    const std::size_t bpp = format == TPixelFormat::pf8bit ? 1 : 3;
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels of 24 bits
    // give 15, then 18, then 16.
    return (static_cast<std::size_t>(width) * bpp + 3) & ~static_cast<std::size_t>(3);
}

std::uint8_t* TBitmap::ScanLine(int row) {
    // Nothing is checked: row must lie in 0 to H-1. With H = 4, row 0 starts 3 strides in and row
    // 3 at offset 0.
    return Pixels.data() + static_cast<std::size_t>(H - 1 - row) * Stride();
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    return Pixels.data() + static_cast<std::size_t>(H - 1 - row) * Stride();
}

std::uint32_t TBitmap::PixelRGB(int x, int y) const {
    const std::uint8_t* line = ScanLine(y);
    if (Format == TPixelFormat::pf8bit) {
        const TPaletteEntry& e = Colors[line[x]];
        return (std::uint32_t{e.Red} << 16) | (std::uint32_t{e.Green} << 8) | e.Blue;
    }
    const std::uint8_t* p = line + 3 * static_cast<std::size_t>(x);
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

namespace {

// Copies the overlapping top-left part of one picture into another of any format.
void CopyPixels(const TBitmap& from, TBitmap& to) {
    const int w = std::min(from.Width(), to.Width());
    const int h = std::min(from.Height(), to.Height());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = from.ScanLine(y);
        std::uint8_t* dst = to.ScanLine(y);
        if (from.PixelFormat() == to.PixelFormat()) {
            std::memcpy(dst, src, static_cast<std::size_t>(w) * to.BytesPerPixel());
        } else if (to.PixelFormat() == TPixelFormat::pf24bit) {
            for (int x = 0; x < w; ++x) {
                const TPaletteEntry& e = from.Palette()[src[x]];
                dst[3 * x] = e.Blue;
                dst[3 * x + 1] = e.Green;
                dst[3 * x + 2] = e.Red;
            }
        } else {
            // 24-bit to 8-bit: the nearest palette entry of the target.
            for (int x = 0; x < w; ++x) {
                const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
                // The start value exceeds the largest possible distance, 3 x 255 x 255 = 195075,
                // so entry 0 is taken first; the strict comparison below keeps the lowest index
                // among equals.
                int best = 0, bestDist = 1 << 30;
                for (int i = 0; i < 256; ++i) {
                    const TPaletteEntry& e = to.Palette()[i];
                    const int d = (e.Red - r) * (e.Red - r) + (e.Green - g) * (e.Green - g) +
                                  (e.Blue - b) * (e.Blue - b);
                    if (d < bestDist) {
                        bestDist = d;
                        best = i;
                    }
                }
                dst[x] = static_cast<std::uint8_t>(best);
            }
        }
    }
}

} // namespace

void TBitmap::SetSize(int width, int height) {
    if (width < 0 || height < 0 || width > MaxSide || height > MaxSide) {
        throw Exception("Bitmap size out of range: " + std::to_string(width) + " x " +
                        std::to_string(height));
    }
    if (width == W && height == H) return;
    // Taken while W and H still describe the old memory, since CopyPixels finds the old rows
    // through them.
    TBitmap old(*this);
    W = width;
    H = height;
    Pixels.assign(Stride() * static_cast<std::size_t>(H),
                  Format == TPixelFormat::pf24bit ? 0xFF : 0x00);
    CopyPixels(old, *this);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == Format) return;
    TBitmap old(*this);
    // The palette is left alone, so going to 8 bits matches against the entries already in Colors;
    // they have to be set beforehand.
    Format = format;
    Pixels.assign(Stride() * static_cast<std::size_t>(H),
                  Format == TPixelFormat::pf24bit ? 0xFF : 0x00);
    CopyPixels(old, *this);
}

TCanvas& TBitmap::Canvas() {
    if (!CanvasPtr) CanvasPtr = std::make_unique<TCanvas>(*this);
    return *CanvasPtr;
}

} // namespace platform
