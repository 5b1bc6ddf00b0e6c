// The program's one font: a typeface found through fontconfig and rasterised with FreeType at
// a character height in pixels (a Windows font height of -11 is a character height of 11).
// "Arial" resolves to Liberation Sans, its metric-compatible twin, where Arial itself is absent.
//
// Text is a string of code-page-1252 bytes; each byte is mapped to its Unicode character before
// the glyph is looked up. Glyphs are rendered as 1-bit masks, so text drawn through the GL
// display lists and text drawn into a bitmap are the same pixels.
//
// Thread: main thread only. A TFontFace is shared (shared_ptr) by everything that draws with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What a form or a canvas asks for.
struct TFontSpec {
    std::string Name = "Arial";
    int Height = -11; // negative: character height in pixels, as Windows counts it
    bool Bold = true;
    std::uint32_t Color = 0x000000; // 0xRRGGBB, the colour text is drawn in
};

// One rendered glyph: a 1-bit mask, rows top-down, each row (Width + 7) / 8 bytes, most
// significant bit leftmost. Left and Top place the mask relative to the pen position on the
// baseline (Top counts upwards); Advance moves the pen.
struct TGlyph {
    int Width = 0, Height = 0, Left = 0, Top = 0, Advance = 0;
    std::vector<std::uint8_t> Bits;
    bool Bit(int x, int y) const {
        return (Bits[y * ((Width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    }
};

struct TSize {
    int Width = 0, Height = 0;
};

// Unicode code point of a code-page-1252 byte, or 0 where the code page defines none
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::uint32_t Cp1252ToUnicode(std::uint8_t c);

class TFontFace {
public:
    // Finds and opens the face; raises platform::Exception naming the font when none is found.
    static std::shared_ptr<TFontFace> Open(const TFontSpec& spec);
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    const std::string& FilePath() const { return Path; }
    int Ascender() const { return Ascent; }   // pixels above the baseline
    int Descender() const { return Descent; } // pixels below the baseline, positive
    int LineHeight() const { return Ascent + Descent; }

    // The glyph of one code-page-1252 byte (empty for bytes without a character). Cached.
    const TGlyph& Glyph(std::uint8_t c);
    // Width: sum of the advances; Height: the line height (also for an empty string).
    TSize TextExtent(const std::string& text);

private:
    TFontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> P;
    std::string Path;
    int Ascent = 0, Descent = 0;
    std::vector<std::unique_ptr<TGlyph>> Cache = std::vector<std::unique_ptr<TGlyph>>(256);
};

// Text broken into lines of at most Width pixels in Face: at each line feed (a carriage return
// before it is dropped), else at the last space that keeps the line within Width (that space
// ends the line and is not kept), else, for a word wider than Width, before the first character
// that would overflow (a line holds at least one character). An empty text is one empty line.
std::vector<std::string> WrapText(TFontFace& Face, const std::string& Text, int Width);

} // namespace platform
