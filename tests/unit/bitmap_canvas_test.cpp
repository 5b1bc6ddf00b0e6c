// The bitmap's layout and resizing rules, text on its canvas in the program's font, and text
// broken into lines of a width.
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TBitmap;
using platform::TPixelFormat;

TEST(Bitmap, RowsAreBottomUpAndPaddedToFourBytes) {
    TBitmap bm;
    bm.SetSize(5, 3);
    // One pixel takes 3 bytes in the 24-bit format that a new bitmap has.
    EXPECT_EQ(bm.Stride(), 16u);          // 5 x 3 = 15 bytes, padded
    EXPECT_EQ(bm.ScanLine(2), bm.Bits()); // the bottom row comes first in memory
    // ScanLine counts rows from the top, so row y of h starts h - 1 - y strides into Bits: row 0
    // of 3 is two strides in.
    EXPECT_EQ(bm.ScanLine(0), bm.Bits() + 2 * bm.Stride());
    bm.SetPixelFormat(TPixelFormat::pf8bit);
    // The width stays 5 across the change of format: 5 one-byte pixels are padded to 8.
    EXPECT_EQ(bm.Stride(), 8u);
    EXPECT_EQ(TBitmap::StrideFor(1, TPixelFormat::pf24bit), 4u);
}

TEST(Bitmap, ResizingKeepsTheTopLeftAndFillsWhite) {
    TBitmap bm;
    bm.SetSize(2, 2);
    EXPECT_EQ(bm.PixelRGB(1, 1), 0xFFFFFFu) << "a new 24-bit bitmap is white";
    // A pixel's bytes lie in the order blue, green, red, while PixelRGB gives 0xRRGGBB, so this
    // byte shows up as the lowest one.
    bm.ScanLine(0)[0] = 0x11;     // blue of (0, 0)
    bm.ScanLine(1)[3 + 2] = 0x22; // red of (1, 1)
    // The stride grows from 8 to 12 bytes and a row is added at the bottom, where memory starts.
    // Each old row therefore has to move; a plain copy of the old buffer would misplace the
    // pixels.
    bm.SetSize(4, 3);
    EXPECT_EQ(bm.PixelRGB(0, 0), 0xFFFF11u);
    EXPECT_EQ(bm.PixelRGB(1, 1), 0x22FFFFu);
    EXPECT_EQ(bm.PixelRGB(3, 2), 0xFFFFFFu);
}

TEST(Bitmap, EightBitPixelsShowTheirPaletteEntry) {
    TBitmap bm;
    bm.SetPixelFormat(TPixelFormat::pf8bit);
    bm.SetSize(1, 1);
    // The entry is given as red, green, blue: 10, 20, 30 is 0x0A, 0x14, 0x1E.
    bm.Palette()[7] = {10, 20, 30, 0};
    bm.ScanLine(0)[0] = 7;
    EXPECT_EQ(bm.PixelRGB(0, 0), 0x0A141Eu);
    bm.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(bm.PixelRGB(0, 0), 0x0A141Eu) << "converted, not reinterpreted";
}

TEST(Bitmap, SizesBeyondTheCapAreRefusedBeforeAllocating) {
    TBitmap bm;
    EXPECT_THROW(bm.SetSize(TBitmap::MaxSide + 1, 1), platform::Exception);
    EXPECT_THROW(bm.SetSize(-1, 4), platform::Exception);
    // A refused size leaves the bitmap as it was, here still empty.
    EXPECT_EQ(bm.Width(), 0);
}

TEST(Canvas, TextIsBlackOnWhiteInItsCellAndMeasuredByAdvances) {
    TBitmap bm;
    bm.SetSize(100, 20);
    platform::TCanvas& canvas = bm.Canvas();
    const platform::TSize size = canvas.TextExtent("Hello 123 fps");
    EXPECT_EQ(size.Height, canvas.Face().LineHeight());
    EXPECT_GT(size.Width, 40);
    // Drawn at x = 1, a text at most 99 wide still ends inside the 100 pixels.
    EXPECT_LT(size.Width, 100);
    canvas.BrushColor = 0xFFFFFF;
    canvas.TextOut(1, 2, "Hello 123 fps");
    int black = 0, other = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint32_t c = bm.PixelRGB(x, y);
            const bool inCell = x >= 1 && x < 1 + size.Width && y >= 2 && y < 2 + size.Height;
            if (c == 0) {
                ++black;
                EXPECT_TRUE(inCell) << "ink outside the text cell at " << x << "," << y;
            } else if (c != 0xFFFFFF) {
                ++other;
            }
        }
    // Without this count a TextOut that draws nothing would pass the other checks.
    EXPECT_GT(black, 50);
    EXPECT_EQ(other, 0) << "1-bit glyphs: no grey";
}

// Each width is the width of a ruler text in the program's font.
TEST(WrapText, BreaksAtLineFeedsThenAtTheLastSpaceThatFitsThenInsideAnOverlongWord) {
    const auto face = platform::TFontFace::Open(platform::TFontSpec{});
    struct TCase {
        std::string Text, Ruler;
        std::vector<std::string> Lines;
    };
    // Widths come from the font itself, so the cases hold no pixel counts. A line break swallows
    // the space it replaces and the CR before a line feed, an empty line is kept, and an empty
    // ruler gives width 0.
    const std::vector<TCase> cases = {
        {"", "n", {""}},
        {"one line", "one line", {"one line"}},
        {"first\nsecond\r\n\nlast", "first second last", {"first", "second", "", "last"}},
        {"Unable to open the file", "Unable to open", {"Unable to open", "the file"}},
        {"bbbbbbbbbbbb", "bbbbb", {"bbbbb", "bbbbb", "bb"}},
        {"ab", "", {"a", "b"}}, // at least one character a line
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(platform::WrapText(*face, c.Text, face->TextExtent(c.Ruler).Width), c.Lines);
    }
}

} // namespace
