/*
 * Picks a font file through fontconfig, opens it with FreeType and turns code-page-1252 bytes into
 * cached 1-bit glyphs. Open does the work that can raise an exception; after it, Glyph renders a
 * byte on first use and keeps the result. TextExtent and WrapText measure through Glyph, so
 * measuring a text also fills the cache that drawing reads.
 */
#include "platform/font.h"

#include "platform/exceptions.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

namespace platform {

// Outside 0x80 to 0x9F the byte equals its code point, so 0xE9 returns 0xE9, while 0x80 takes
// high[0], 0x20AC. A 0 in the table marks an undefined byte.
std::uint32_t Cp1252ToUnicode(std::uint8_t c) {
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (c >= 0x80 && c < 0xA0) return high[c - 0x80];
    return c;
}

// The face goes before the library that owns it. The null checks matter because Open can throw
// with one or both still unset.
struct TFontFace::Impl {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    ~Impl() {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
};

namespace {

// The file of the best match fontconfig gives for the family and weight.
std::string FindFontFile(const TFontSpec& spec) {
    if (!FcInit()) throw Exception("fontconfig could not be initialised");
    FcPattern* pattern = FcNameParse(
        reinterpret_cast<const FcChar8*>((spec.Name + (spec.Bold ? ":bold" : "")).c_str()));
    if (!pattern) throw Exception("Invalid font name " + spec.Name);
    // Both substitutions must precede FcFontMatch, which expects a pattern completed with
    // configured aliases and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string path;
    if (match) {
        // The string belongs to match, so it is copied into path before match is destroyed.
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    if (path.empty()) throw Exception("No font found for " + spec.Name);
    return path;
}

} // namespace

std::shared_ptr<TFontFace> TFontFace::Open(const TFontSpec& spec) {
    std::shared_ptr<TFontFace> face(new TFontFace());
    face->P = std::make_unique<Impl>();
    face->Path = FindFontFile(spec);
    if (FT_Init_FreeType(&face->P->Library) != 0)
        throw Exception("FreeType could not be initialised");
    if (FT_New_Face(face->P->Library, face->Path.c_str(), 0, &face->P->Face) != 0)
        throw Exception("Unable to open font " + face->Path);
    // The sign is dropped: -11 and 11 both ask for 11 pixels.
    const int pixels = spec.Height < 0 ? -spec.Height : spec.Height;
    if (FT_Set_Pixel_Sizes(face->P->Face, 0, static_cast<FT_UInt>(pixels)) != 0)
        throw Exception("Font " + face->Path + " has no size " + std::to_string(pixels));
    // Metrics are in 1/64 pixel and are rounded up so that no part of a line is cut: an ascender
    // of 650 gives 713 >> 6 = 11. FreeType's descender is negative below the baseline, hence the
    // negation.
    const FT_Size_Metrics& m = face->P->Face->size->metrics;
    face->Ascent = static_cast<int>((m.ascender + 63) >> 6);
    face->Descent = static_cast<int>((-m.descender + 63) >> 6);
    return face;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TFontFace::~TFontFace() = default;

// The reference stays valid as long as the face lives, since a filled cache entry is not replaced.
// A byte that has no character or fails to load is cached as an empty glyph with no advance, and
// is not tried again.
const TGlyph& TFontFace::Glyph(std::uint8_t c) {
    if (Cache[c]) return *Cache[c];
    auto glyph = std::make_unique<TGlyph>();
    const std::uint32_t code = Cp1252ToUnicode(c);
    FT_Face face = P->Face;
    if (code != 0 && FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        glyph->Width = static_cast<int>(bm.width);
        glyph->Height = static_cast<int>(bm.rows);
        glyph->Left = face->glyph->bitmap_left;
        glyph->Top = face->glyph->bitmap_top;
        // Rounded to the nearest pixel: 420/64 gives 452 >> 6 = 7.
        glyph->Advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        const int rowBytes = (glyph->Width + 7) / 8;
        glyph->Bits.assign(static_cast<std::size_t>(rowBytes) * glyph->Height, 0);
        for (int y = 0; y < glyph->Height; ++y) {
            // FreeType's rows lie pitch bytes apart, which can differ from rowBytes, so the mask
            // is repacked bit by bit.
            const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < glyph->Width; ++x) {
                bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[x / 8] >> (7 - x % 8)) & 1
                                                              : src[x] >= 128;
                if (on)
                    glyph->Bits[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    Cache[c] = std::move(glyph);
    return *Cache[c];
}

// The unsigned loop variable keeps bytes above 0x7F in the range 128 to 255, as cache indices
// need. A line feed is measured like other bytes and starts no new line.
TSize TFontFace::TextExtent(const std::string& text) {
    TSize size{0, LineHeight()};
    for (unsigned char c : text)
        size.Width += Glyph(c).Advance;
    return size;
}

std::vector<std::string> WrapText(TFontFace& Face, const std::string& Text, int Width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = Text.find('\n', start);
        if (end == std::string::npos) end = Text.size();
        std::string paragraph = Text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        // Greedy fill, character by character; an overflow breaks at the line's last space.
        std::string line;
        int width = 0;
        for (const char c : paragraph) {
            const int advance = Face.Glyph(static_cast<std::uint8_t>(c)).Advance;
            // With 5-pixel characters and Width 25, "hello" fills the line exactly and the space
            // after it is dropped, so "world" starts clean.
            if (c == ' ' && width + advance > Width && !line.empty()) {
                lines.push_back(line); // the space that overflows ends the line
                line.clear();
                width = 0;
                continue;
            }
            // With the same sizes, "ab cdef" overflows at 'e': "ab" is pushed and "cd" carries on.
            // The loop repeats because the remainder plus a wide character may still overflow; it
            // ends at the latest when the line is empty.
            while (width + advance > Width && !line.empty()) {
                const std::size_t space = line.rfind(' ');
                if (space != std::string::npos) {
                    lines.push_back(line.substr(0, space));
                    line.erase(0, space + 1);
                } else {
                    lines.push_back(line);
                    line.clear();
                }
                width = Face.TextExtent(line).Width;
            }
            line += c;
            width += advance;
        }
        lines.push_back(line);
        // Testing after the push gives a text that ends in a line feed a last empty line.
        if (end == Text.size()) break;
        start = end + 1;
    }
    return lines;
}

} // namespace platform
