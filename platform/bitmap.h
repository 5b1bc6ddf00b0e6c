// TBitmap: the program's in-memory picture, with the layout that device-independent bitmaps
// have: 8 bits per pixel with a 256-entry palette, or 24 bits per pixel in blue-green-red
// order; scan lines bottom-up in memory (scan line Height-1, the bottom row, at the lowest
// address), each padded to a multiple of 4 bytes. Scan line 0 is the picture's top row.
//
// Contract:
// - A new bitmap is 0 x 0, 24 bits per pixel, with no pixel memory.
// - Changing the width, the height or the pixel format keeps the old picture anchored at the
//   top-left corner (converted when the format changes) and fills new pixels with white
//   (24-bit) or palette index 0 (8-bit). So a bitmap made by setting a format and a size is
//   white.
// - Sizes are capped (MaxSide on each side): larger sizes raise platform::Exception before
//   anything is allocated, so a damaged file can never ask for gigabytes.
// - Canvas() draws text onto the bitmap with its font (see canvas.h); it is created on demand
//   and lives as long as the bitmap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class TCanvas;

enum class TPixelFormat { pf8bit, pf24bit };

struct TPaletteEntry {
    std::uint8_t Red = 0, Green = 0, Blue = 0, Flags = 0;
};

class TBitmap {
public:
    static constexpr int MaxSide = 16384;

    TBitmap();
    virtual ~TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    // Moves the picture; each bitmap keeps its own canvas.
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;

    TPixelFormat PixelFormat() const { return Format; }
    void SetPixelFormat(TPixelFormat format);
    int Width() const { return W; }
    int Height() const { return H; }
    void SetWidth(int width) { SetSize(width, H); }
    void SetHeight(int height) { SetSize(W, height); }
    void SetSize(int width, int height);

    int BytesPerPixel() const { return Format == TPixelFormat::pf8bit ? 1 : 3; }
    // Bytes of one scan line: Width x BytesPerPixel rounded up to a multiple of 4.
    std::size_t Stride() const { return StrideFor(W, Format); }
    static std::size_t StrideFor(int width, TPixelFormat format);

    // Address of scan line Row (0 = top). The rows follow each other downwards in memory, so
    // ScanLine(Height-1) is the start of the whole pixel memory and ScanLine(r) is
    // ScanLine(Height-1) + (Height-1-r) x Stride().
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;
    // The whole pixel memory, bottom row first, Stride() x Height() bytes.
    std::uint8_t* Bits() { return Pixels.data(); }
    const std::uint8_t* Bits() const { return Pixels.data(); }

    // 256 entries; meaningful for 8-bit bitmaps. PaletteSize is how many the picture defines.
    std::array<TPaletteEntry, 256>& Palette() { return Colors; }
    const std::array<TPaletteEntry, 256>& Palette() const { return Colors; }
    int PaletteSize() const { return PaletteCount; }
    void SetPaletteSize(int count) { PaletteCount = count; }

    // The colour of pixel (x, y), y from the top, as 0xRRGGBB, whatever the pixel format.
    std::uint32_t PixelRGB(int x, int y) const;

    TCanvas& Canvas();

private:
    TPixelFormat Format = TPixelFormat::pf24bit;
    int W = 0;
    int H = 0;
    std::vector<std::uint8_t> Pixels;
    std::array<TPaletteEntry, 256> Colors{};
    int PaletteCount = 0;
    std::unique_ptr<TCanvas> CanvasPtr;
};

} // namespace platform
