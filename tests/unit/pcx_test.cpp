/*
 * Checks PCX reading and writing by going round in both directions. Files built byte by byte in
 * memory are decoded and compared with expected pixels, and pictures built in memory are saved,
 * compared byte for byte and loaded again. A slow reference decoder serves as the model for
 * pseudo-random streams, and the last tests run on sample files from the shared data directory.
 * Loading by file name needs the format to be registered first, and that registration is global
 * state, so tests that register it also unregister it. Reading through a TPCXImage directly needs
 * no registration.
 */
#include "resources/pcx.h"

#include "models/file_formats.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::TBitmap;
using platform::TPixelFormat;

// The defaults describe a valid one-pixel, 8-bit, one-plane file, so a test names just the fields
// it wants to spoil. Member order matters: many cases initialise by position, where {3, 2, 4}
// means width 3, height 2 and 4 bytes per line.
struct THeader {
    int Width = 1, Height = 1;
    int BytesPerLine = -1; // -1: the width
    std::uint8_t Manufacturer = 10, Version = 5, Encoding = 1, Bits = 8, Planes = 1;
    int XMin = 0, YMin = 0;
};

// A PCX file: header, the given run-length data, marker and a palette where entry i is
// (i, 255 - i, i / 2); without the marker and the palette when WithPalette is false (as 24-bit
// files are).
Bytes MakePCX(const THeader& h, const Bytes& runs, std::uint8_t marker = 12,
              bool withPalette = true) {
    // Sized once: appending to the 128-byte header makes GCC 12 at -O3 see a copy past it.
    Bytes f(128 + runs.size() + (withPalette ? 1 + 768 : 0), 0);
    // Stores the low 16 bits, low byte first. Values out of range wrap instead of failing, which
    // the refusal cases rely on: width 0 at XMin 0 gives a last column of -1, stored as 65535.
    const auto word = [&](std::size_t at, int v) {
        platform::StoreLE16(&f[at], static_cast<std::uint16_t>(v));
    };
    f[0] = h.Manufacturer;
    f[1] = h.Version;
    f[2] = h.Encoding;
    f[3] = h.Bits;
    word(4, h.XMin);
    word(6, h.YMin);
    // The header holds the last column and row, not the size, hence the -1: XMin 100 with width 2
    // stores 101. A height of -5 from YMin 10 stores 4, a last row above the first.
    word(8, h.XMin + h.Width - 1);
    word(10, h.YMin + h.Height - 1);
    f[65] = h.Planes;
    // A negative value means "use the width", so an explicit 0 still reaches the file and can be
    // tested as a field of its own.
    word(66, h.BytesPerLine < 0 ? h.Width : h.BytesPerLine);
    std::copy(runs.begin(), runs.end(), f.begin() + 128);
    if (!withPalette) return f;
    // The palette starts one byte past the run data, because the marker stands between them. With
    // 2 data bytes the marker is at 130 and the palette at 131.
    const std::size_t palette = 128 + runs.size() + 1;
    f[palette - 1] = marker;
    for (std::size_t i = 0; i < 256; ++i) {
        // Green falls as the index rises, so a test can tell from a pixel's green value which
        // entry it was looked up in, and a mix-up of the three channels shows.
        f[palette + 3 * i] = static_cast<std::uint8_t>(i);
        f[palette + 3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        f[palette + 3 * i + 2] = static_cast<std::uint8_t>(i / 2);
    }
    return f;
}

TPCXImage Load(const Bytes& file) {
    TPCXImage img;
    platform::TByteReader r(file.data(), file.size());
    img.LoadFromStream(r);
    return img;
}

// Pixel indices row by row from the top.
std::vector<Bytes> Rows(const TBitmap& b) {
    // Fits 8-bit pictures only, as it takes one byte per pixel from each scan line. On a 24-bit
    // picture it would return just the first third of each row; PlaneRows is for those.
    std::vector<Bytes> rows;
    for (int y = 0; y < b.Height(); ++y)
        rows.emplace_back(b.ScanLine(y), b.ScanLine(y) + b.Width());
    return rows;
}

// A 24-bit picture's bytes row by row from the top, as a file stores them: its red bytes,
// then its green, then its blue.
std::vector<Bytes> PlaneRows(const TBitmap& b) {
    std::vector<Bytes> rows;
    for (int y = 0; y < b.Height(); ++y) {
        Bytes row;
        // PixelRGB gives 0xRRGGBB, so the shifts 16, 8 and 0 pick red, green and blue. A row of
        // two pixels 0x010305 and 0x020406 becomes 1, 2, 3, 4, 5, 6.
        for (const int shift : {16, 8, 0})
            for (int x = 0; x < b.Width(); ++x)
                row.push_back(static_cast<std::uint8_t>(b.PixelRGB(x, y) >> shift));
        rows.push_back(row);
    }
    return rows;
}

// Builds an 8-bit picture with a full palette in which entry i is (i, 1, 255 - i). It needs at
// least one row, and the rows must be equally long: the width comes from the first, and a longer
// one would be copied past the end of its scan line.
TPCXImage Picture(const std::vector<Bytes>& rows) {
    TPCXImage img;
    // A new TPCXImage is not 8-bit: the 24-bit writing test below fills three bytes per pixel
    // without setting a format. Without this call the indices copied in would be taken as colour
    // bytes.
    img.SetPixelFormat(TPixelFormat::pf8bit);
    for (int i = 0; i < 256; ++i)
        img.Palette()[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 1,
                                                      static_cast<std::uint8_t>(255 - i), 0};
    img.SetPaletteSize(256);
    img.SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        std::copy(rows[y].begin(), rows[y].end(), img.ScanLine(static_cast<int>(y)));
    return img;
}

Bytes Saved(const TPCXImage& img) {
    platform::TByteWriter w;
    img.SaveToStream(w);
    return w.Bytes();
}

// Cuts off the 128-byte header and the 769 bytes at the end (marker plus 256 entries of 3 bytes).
// It suits only files that carry a palette block; on a shorter file the end would lie before the
// beginning.
Bytes RunsOf(const Bytes& file) {
    return Bytes(file.begin() + 128, file.end() - 769);
}

TEST(PCXWrite, ThreeByTwoExampleHasExactBytesAndReadsBack) {
    const TPCXImage img = Picture({{5, 5, 200}, {7, 7, 7}});
    const Bytes file = Saved(img);
    // 128 bytes of header, 6 of runs and 769 of marker and palette.
    ASSERT_EQ(file.size(), 903u);
    // 194 is 192 + 2, a run of two fives. The lone 200 needs a count byte of 193, since a bare
    // byte of 192 or more would be read as a count itself. 195, 7 is the second row as a run of
    // three.
    EXPECT_EQ(RunsOf(file), (Bytes{194, 5, 193, 200, 195, 7}));
    const Bytes head(file.begin(), file.begin() + 16);
    // Bytes 8 and 10 hold the last column 2 and the last row 1, while bytes 12 to 15 repeat the
    // picture's full size, 3 and 2.
    EXPECT_EQ(head, (Bytes{10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 3, 0, 2, 0}));
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66], 3);
    EXPECT_EQ(file[68], 1);
    EXPECT_EQ(file[903 - 769], 12);
    EXPECT_EQ(file[903 - 768 + 3 * 9 + 2], 255 - 9); // blue of entry 9

    platform::TByteWriter stored;
    // WriteData puts a four-byte little-endian length in front of the same file: 135 + 3 * 256 =
    // 903, hence 907 bytes in all. ReadData expects that length, LoadFromStream does not.
    img.WriteData(stored);
    ASSERT_EQ(stored.Bytes().size(), 907u);
    EXPECT_EQ(Bytes(stored.Bytes().begin(), stored.Bytes().begin() + 4), (Bytes{135, 3, 0, 0}));
    EXPECT_EQ(Bytes(stored.Bytes().begin() + 4, stored.Bytes().end()), file);

    for (const bool viaData : {false, true}) {
        TPCXImage back;
        platform::TByteReader r(viaData ? stored.Bytes().data() : file.data(),
                                viaData ? stored.Bytes().size() : file.size());
        viaData ? back.ReadData(r) : back.LoadFromStream(r);
        EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_EQ(Rows(back), Rows(img));
        EXPECT_EQ(back.PaletteSize(), 256);
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(back.Palette()[i].Red, img.Palette()[i].Red);
            EXPECT_EQ(back.Palette()[i].Green, img.Palette()[i].Green);
            EXPECT_EQ(back.Palette()[i].Blue, img.Palette()[i].Blue);
        }
        // The reader must end up past the palette too, so that whatever follows the picture in a
        // stream can be read next.
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

TEST(PCXWrite, RunsAreSplitAt63AndNeverCrossARow) {
    // 63 is the largest count that fits the low six bits, giving a count byte of 255. So 64 fives
    // become a run of 63 and one literal 5. Two rows of {4, 4} stay two runs, although a single
    // 196, 4 would decode to the same pixels. 191 is the largest value that can stand as a
    // literal.
    struct Case {
        std::vector<Bytes> Rows;
        Bytes Runs;
    } cases[] = {
        {{Bytes(64, 5)}, {255, 5, 5}},   {{Bytes(126, 5)}, {255, 5, 255, 5}},
        {{Bytes(63, 5)}, {255, 5}},      {{{200}}, {193, 200}},
        {{{191, 192}}, {191, 193, 192}}, {{{4, 4}, {4, 4}}, {194, 4, 194, 4}},
    };
    for (const Case& c : cases) {
        const Bytes file = Saved(Picture(c.Rows));
        EXPECT_EQ(RunsOf(file), c.Runs);
        EXPECT_EQ(Rows(Load(file)), c.Rows);
    }
}

TEST(PCXWrite, WideMixedPicturesReadBackExactly) {
    // Runs of 1 to 70 pixels (split at 63), literals below and above 192, stretches of distinct
    // pixels, for widths around the decoder's 64-pixel steps.
    for (const int width : {63, 64, 65, 71, 200, 1001}) {
        SCOPED_TRACE(width);
        std::vector<Bytes> rows(5, Bytes(static_cast<std::size_t>(width)));
        // Seeding with the width makes the rows differ between widths yet come out the same on
        // each run, so a failure can be repeated.
        std::uint32_t seed = static_cast<std::uint32_t>(width);
        for (Bytes& row : rows)
            for (std::size_t x = 0; x < row.size();) {
                // Unsigned arithmetic wraps at 32 bits by definition. The choices below use
                // shifted-down bits, because the low bits of such a generator repeat after short
                // periods.
                seed = seed * 1103515245u + 12345u;
                const std::size_t run = (seed >> 8) % 5 == 0 ? 1 + (seed >> 12) % 70 : 1;
                const bool distinct = (seed >> 20) % 3 == 0;
                for (std::size_t i = 0; i < run && x < row.size(); ++i, ++x)
                    row[x] =
                        static_cast<std::uint8_t>(distinct ? (seed >> 24) + 7 * x : (seed >> 24));
            }
        EXPECT_EQ(Rows(Load(Saved(Picture(rows)))), rows);
    }
}

TEST(PCXWrite, PaletteEntriesPastThePictureSizeAreBlack) {
    TPCXImage img = Picture({{1}});
    // Picture filled all 256 entries, so entry 2 was given red 2 and green 1 before the size was
    // cut. The zeros expected below show that the writer goes by the palette size.
    img.SetPaletteSize(2);
    const Bytes file = Saved(img);
    EXPECT_EQ(file[file.size() - 768 + 3], 1);     // entry 1 red
    EXPECT_EQ(file[file.size() - 768 + 3 * 2], 0); // entry 2: not in the palette
    EXPECT_EQ(file[file.size() - 768 + 3 * 2 + 1], 0);
}

TEST(PCXWrite, A24BitPictureIsWrittenAsItsNearestPaletteEntries) {
    TPCXImage img;
    img.Palette()[0] = {0, 0, 0, 0};
    img.Palette()[1] = {255, 255, 255, 0};
    img.Palette()[2] = {255, 0, 0, 0};
    img.SetPaletteSize(3);
    img.SetSize(3, 1);
    // Scan lines of a 24-bit picture store blue first: 20, 30, 200 is a strong red. The three
    // pixels are close to, but not equal to, black, white and red, so an exact colour match would
    // not be enough.
    const std::uint8_t bgr[] = {10, 10, 10, 250, 240, 250, 20, 30, 200};
    std::copy(std::begin(bgr), std::end(bgr), img.ScanLine(0));
    EXPECT_EQ(RunsOf(Saved(img)), (Bytes{0, 1, 2}));
}

// A 100-pixel row that starts with Head and is 0 after it.
Bytes Row100(Bytes head) {
    head.resize(100, 0);
    return head;
}

TEST(PCXRead, RunLengthRules) {
    // Cases where the data does not fit the rows exactly. A run may go on into the next row: 196,
    // 7 fills a 2 x 2 picture. Pixels the data does not reach are 0, and a count byte without a
    // value after it adds nothing. Bytes per line below the width count as the width, and zero
    // planes as one.
    struct Case {
        const char* What;
        THeader Header;
        Bytes Runs;
        std::vector<Bytes> Expected;
    } cases[] = {
        {"run crossing the row end", {2, 2}, {196, 7}, {{7, 7}, {7, 7}}},
        {"count 192 is an empty run", {2, 1}, {192, 99, 3, 4}, {{3, 4}}},
        {"data ending early", {3, 2}, {194, 5}, {{5, 5, 0}, {0, 0, 0}}},
        {"count byte as last byte", {3, 1}, {1, 195}, {{1, 0, 0}}},
        {"data ending early in a wide row", {100, 2}, {5, 6}, {Row100({5, 6}), Bytes(100, 0)}},
        {"wide run ending early", {100, 1}, {200, 7, 8}, {Row100({7, 7, 7, 7, 7, 7, 7, 7, 8})}},
        {"literals ending early", {100, 1}, Bytes(20, 9), {Row100(Bytes(20, 9))}},
        {"no data at all", {2, 1}, {}, {{0, 0}}},
        {"bytes left over", {1, 1}, {3, 4, 5}, {{3}}},
        {"bytes per line padding skipped",
         {3, 2, 4},
         {1, 2, 3, 9, 4, 5, 6, 9},
         {{1, 2, 3}, {4, 5, 6}}},
        {"run over the padding", {3, 2, 4}, {1, 2, 3, 194, 9, 5, 6}, {{1, 2, 3}, {9, 5, 6}}},
        {"bytes per line below width ignored",
         {3, 2, 1},
         {1, 2, 3, 4, 5, 6},
         {{1, 2, 3}, {4, 5, 6}}},
        {"bytes per line zero ignored", {3, 2, 0}, {1, 2, 3, 4, 5, 6}, {{1, 2, 3}, {4, 5, 6}}},
        {"zero planes", {.Width = 1, .Height = 1, .Planes = 0}, {8}, {{8}}},
        {"offset origin", {.Width = 2, .Height = 1, .XMin = 100, .YMin = 7}, {1, 2}, {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TPCXImage img = Load(MakePCX(c.Header, c.Runs));
        EXPECT_EQ(Rows(img), c.Expected);
        // MakePCX gives entry i the green value 255 - i, so this checks that the palette was read
        // from the right place: index 7 must show green 248.
        EXPECT_EQ(img.PixelRGB(0, 0) >> 8 & 0xFF, 255u - c.Expected[0][0]);
    }
    // The marker byte is not examined.
    EXPECT_EQ(Rows(Load(MakePCX({1, 1}, {3}, 0))), (std::vector<Bytes>{{3}}));
}

// Three planes are a 24-bit picture: each row is its red, its green and its blue bytes, each
// plane BytesPerLine long, the codes running on across planes and rows; the file has no palette
// block, so it may be shorter than a paletted one can be. Read from a stream and from a file.
TEST(PCXRead, ThreePlanesAreTheRedGreenAndBlueOfA24BitPicture) {
    using TColours = std::vector<std::vector<std::uint32_t>>;
    // Colours are 0xRRGGBB. In the case of runs across planes, 197, 200 is five bytes of 200: both
    // reds, both greens and the first blue of row 0; the literal 7 is the second blue. 196, 9 then
    // gives row 1 its reds and greens, and 5, 6 its blues.
    struct Case {
        const char* What;
        THeader Header;
        Bytes Runs;
        TColours Colours;
        bool EndsEarly = false;
        bool WithPalette = false;
    } cases[] = {
        {"literals",
         {2, 2},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {{0x010305, 0x020406}, {0x07090B, 0x080A0C}}},
        {"padded planes",
         {.Width = 1, .Height = 2, .BytesPerLine = 2, .Planes = 3},
         {1, 99, 2, 99, 3, 99, 4, 99, 5, 99, 6, 99},
         {{0x010203}, {0x040506}}},
        {"runs across planes and rows",
         {.Width = 2, .Height = 2, .Planes = 3},
         {197, 200, 7, 196, 9, 5, 6},
         {{0xC8C8C8, 0xC8C807}, {0x090905, 0x090906}}},
        {"values of 192 and more", {.Planes = 3}, {193, 250, 193, 192, 193, 255}, {{0xFAC0FF}}},
        {"data ending early",
         {.Width = 2, .Height = 2, .Planes = 3},
         {194, 50, 60},
         {{0x323C00, 0x320000}, {0, 0}},
         true},
        {"a palette block after the data, ignored",
         {.Planes = 3},
         {1, 2, 3},
         {{0x010203}},
         false,
         true},
    };
    testing_support::TempDir dir;
    // LoadPicture below finds the PCX reader by way of this registration, whereas Decode is called
    // directly and would work without it.
    RegisterPCX();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        THeader header = c.Header;
        // Set here because the first case gives just width and height by position and would
        // otherwise keep the default of one plane.
        header.Planes = 3;
        const Bytes file = MakePCX(header, c.Runs, 12, c.WithPalette);
        TPCXImage streamed;
        platform::TPictureWarnings streamWarnings;
        platform::TByteReader r(file.data(), file.size());
        TPCXImage::Decode(r, file.size(), streamed, "rgb.pcx", &streamWarnings);
        TBitmap loaded;
        platform::TPictureWarnings fileWarnings;
        platform::LoadPicture(dir.Write("rgb.pcx", file), loaded, &fileWarnings);
        const TBitmap* const both[] = {&streamed, &loaded};
        for (const TBitmap* b : both) {
            EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf24bit);
            EXPECT_EQ(b->PaletteSize(), 0);
            TColours colours(static_cast<std::size_t>(b->Height()));
            for (int y = 0; y < b->Height(); ++y)
                for (int x = 0; x < b->Width(); ++x)
                    colours[static_cast<std::size_t>(y)].push_back(b->PixelRGB(x, y));
            EXPECT_EQ(colours, c.Colours);
        }
        for (const auto* warnings : {&streamWarnings, &fileWarnings}) {
            // Data that ends early is not an error: the picture loads and one warning tells of it.
            // An unused palette block after complete data must not cause a warning. ASSERT stops
            // before front() is called on an empty list.
            ASSERT_EQ(warnings->size(), c.EndsEarly ? 1u : 0u);
            if (c.EndsEarly) {
                EXPECT_EQ(warnings->front(), "the pixel data ends early, in row 1 of 2; the pixels "
                                             "after it are left black (a cut file?)");
            }
        }
    }
    UnregisterPCX();
}

// The run-length rules, code by code: rows of Planes planes of BytesPerLine bytes each, of
// which the first Width are kept (a row kept as its planes one after the other), a run going on
// into the next plane or row, the bytes the data does not reach 0, a count byte with no value
// byte after it ending the data.
std::vector<Bytes> DecodeCodeByCode(int width, int height, std::size_t bytesPerLine,
                                    const Bytes& runs, std::size_t planes = 1) {
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<Bytes> rows(static_cast<std::size_t>(height), Bytes(planes * w, 0));
    std::size_t at = 0, pixel = 0;
    const std::size_t rowBytes = planes * bytesPerLine;
    const std::size_t pixels = rowBytes * static_cast<std::size_t>(height);
    const auto store = [&](std::uint8_t v) {
        // pixel counts stored bytes, padding included. With width 3, 4 bytes per line and 3
        // planes, byte 17 is in row 1 (17 / 12), plane 1 (5 / 4), column 1, and so goes to index 4
        // of that row. A column of 3 would be padding: dropped, but still counted.
        const std::size_t plane = pixel % rowBytes / bytesPerLine, x = pixel % bytesPerLine;
        if (x < w) rows[pixel / rowBytes][plane * w + x] = v;
        ++pixel;
    };
    while (pixel < pixels && at < runs.size()) {
        const std::uint8_t b = runs[at++];
        if (b < 192) {
            store(b);
            continue;
        }
        // The rows were filled with 0 at the start, so stopping here leaves the remaining pixels
        // as they should be.
        if (at == runs.size()) break;
        const std::uint8_t v = runs[at++];
        // The low six bits are the count: 193 gives one pixel, 192 none, though its value byte has
        // been used up all the same. The second condition cuts off a run that goes past the last
        // row.
        for (int n = b & 63; n > 0 && pixel < pixels; --n)
            store(v);
    }
    return rows;
}

// Streams mixing every kind of code, mostly one-pixel ones (as pictures of many colours are
// stored): literals, runs of one (count byte 193) of any value, 193 itself among them, longer
// runs, empty runs (192), count bytes at every position of an eight-byte group; rows wide
// enough for whole groups, narrower ones, padded ones; one plane and three; data cut anywhere,
// even after a count byte.
TEST(PCXRead, AnyStreamDecodesAsCodeByCode) {
    std::uint32_t seed = 12345;
    // Returns a number from 0 to n - 1, so n must not be 0. The state is captured by reference and
    // carries on from round to round, which means a failing round can be reached only by running
    // those before it.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int width = static_cast<int>(1 + next(round % 4 == 0 ? 40 : 300));
        const int height = static_cast<int>(1 + next(6));
        const int bytesPerLine = width + (round % 5 == 0 ? static_cast<int>(next(4)) : 0);
        const std::uint8_t planes = round % 2 == 0 ? 1 : 3;
        Bytes runs;
        // One and a half times the bytes the picture holds, since a run of one costs two bytes for
        // one pixel. Streams may still come out too short or too long, and both decoders must then
        // agree as well.
        const std::size_t target = static_cast<std::size_t>(bytesPerLine) *
                                   static_cast<std::size_t>(height) * planes * 3 / 2;
        while (runs.size() < target) {
            const std::uint32_t kind = next(100);
            const auto value = [&] {
                return static_cast<std::uint8_t>(next(8) == 0 ? 193 : next(256));
            };
            if (kind < 55) {
                runs.push_back(static_cast<std::uint8_t>(next(192)));
            } else if (kind < 90) {
                runs.push_back(193);
                runs.push_back(value());
            } else if (kind < 97) {
                runs.push_back(static_cast<std::uint8_t>(194 + next(62)));
                runs.push_back(value());
            } else {
                runs.push_back(192);
                runs.push_back(value());
            }
        }
        // The + 1 lets the new length be anything from 0 to the full size, so both an empty stream
        // and an uncut one can occur.
        if (round % 3 == 0) runs.resize(next(static_cast<std::uint32_t>(runs.size()) + 1));
        if (round % 7 == 0 && !runs.empty()) runs.back() = 193; // a count byte ends the data
        const TPCXImage img = Load(MakePCX(
            {.Width = width, .Height = height, .BytesPerLine = bytesPerLine, .Planes = planes},
            runs, 12, planes == 1));
        // The reference returns a three-plane row as red, green and blue bytes one after the
        // other, the layout PlaneRows produces, so the same comparison serves both kinds.
        ASSERT_EQ(
            planes == 1 ? Rows(img) : PlaneRows(img),
            DecodeCodeByCode(width, height, static_cast<std::size_t>(bytesPerLine), runs, planes));
    }
}

TEST(PCXRead, BadImagesAreRefusedAndLeaveTheBitmapAlone) {
    struct Case {
        const char* What;
        Bytes File;
    };
    // An empty one-plane file is 128 + 769 = 897 bytes, so dropping one gives 896. With three
    // planes no palette is needed and the limit is the header alone, hence 127 below.
    Bytes short896 = MakePCX({1, 1}, {});
    short896.pop_back();
    Bytes short127 = MakePCX({.Planes = 3}, {}, 12, false);
    short127.pop_back();
    // The last case is not refused for missing data alone, since a 2 x 1 picture without any data
    // loads as zeros in RunLengthRules. What is wrong there is the size claimed against the one
    // byte present.
    const Case cases[] = {
        {"896 bytes", short896},
        {"empty", {}},
        {"manufacturer", MakePCX({.Manufacturer = 0}, {0})},
        {"version 3", MakePCX({.Version = 3}, {0})},
        {"encoding 0", MakePCX({.Encoding = 0}, {0})},
        {"1 bit per pixel", MakePCX({.Bits = 1}, {0})},
        {"1 bit per pixel in 3 planes", MakePCX({.Bits = 1, .Planes = 3}, {0}, 12, false)},
        {"2 planes", MakePCX({.Planes = 2}, {0})},
        {"4 planes", MakePCX({.Planes = 4}, {0}, 12, false)},
        {"3 planes, 127 bytes", short127},
        {"3 planes, 4096 x 4096 from 100 bytes",
         MakePCX({.Width = 4096, .Height = 4096, .Planes = 3}, Bytes(100, 0), 12, false)},
        {"zero width", MakePCX({.Width = 0}, {0})},
        {"negative height", MakePCX({.Height = -5, .YMin = 10}, {0})},
        {"width past the cap", MakePCX({.Width = 16385, .Height = 1}, {0})},
        {"65536 high", MakePCX({.Width = 1, .Height = 65536}, {0})},
        {"huge both ways", MakePCX({.Width = 65535, .Height = 65535}, {0})},
        {"16384 x 16384 from one data byte", MakePCX({.Width = 16384, .Height = 16384}, {0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Starts from a picture with known pixels, so the check after the failed load can tell
        // whether the bitmap was touched.
        TPCXImage img = Picture({{1, 2}});
        platform::TByteReader r(c.File.data(), c.File.size());
        // A try block instead of EXPECT_THROW, because the message is checked too: rfind with
        // position 0 matches only at the very start of the text.
        try {
            img.LoadFromStream(r);
            ADD_FAILURE() << "accepted";
        } catch (const platform::EInvalidGraphic& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Image PCX incorrecte: ", 0), 0u) << e.what();
        }
        EXPECT_EQ(Rows(img), (std::vector<Bytes>{{1, 2}}));
    }
}

TEST(PCXRead, StoredFormWithAShortStreamRaises) {
    // 128 + 1 + 769 = 898 bytes, that is 130 + 3 * 256. The low byte plus one is 131, so the
    // second case announces 899 bytes, one more than follow.
    const Bytes file = MakePCX({1, 1}, {3});
    const Bytes cases[] = {
        {1, 2, 3},                                             // no whole count
        {static_cast<std::uint8_t>(file.size() + 1), 3, 0, 0}, // count past the stream
    };
    // Taken by value because the four-byte case gets the whole file appended. That makes the
    // length the only thing wrong with it.
    for (Bytes data : cases) {
        if (data.size() == 4) data.insert(data.end(), file.begin(), file.end());
        TPCXImage img;
        platform::TByteReader r(data.data(), data.size());
        EXPECT_THROW(img.ReadData(r), platform::Exception);
        EXPECT_EQ(img.Width(), 0);
    }
}

TEST(PCXRegistration, LoaderUsesPCXOnlyWhileRegistered) {
    testing_support::TempDir dir;
    const std::string name = dir.Write("Skin.PCX", MakePCX({2, 1}, {9, 10}));
    RegisterPCX();
    EXPECT_TRUE(platform::IsFileFormatRegistered("pcx"));
    TBitmap pic;
    platform::LoadPicture(name, pic);
    EXPECT_EQ(Rows(pic), (std::vector<Bytes>{{9, 10}}));
    TBitmap lower; // names match in any letter case
    // The file was written as Skin.PCX, so on a case-sensitive file system this works only if the
    // loader searches the directory for the name.
    platform::LoadPicture((dir.Path() / "skin.pcx").string(), lower);
    EXPECT_EQ(Rows(lower), Rows(pic));
    UnregisterPCX();
    EXPECT_FALSE(platform::IsFileFormatRegistered("pcx"));
    try {
        platform::LoadPicture(name, pic);
        ADD_FAILURE() << "loaded without the format";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("pcx"), std::string::npos) << e.what();
    }
}

// Real files: every skin decodes; of the other libraries' samples only the version-5 files of
// 8 bits in one plane or three load, and their pixels match the references beside them.
class PCXRealFiles : public ::testing::Test {
protected:
    void SetUp() override { RegisterFileFormats(); }
    void TearDown() override { UnregisterFileFormats(); }
};

TEST_F(PCXRealFiles, EveryPlayerSkinDecodes) {
    VELKOR_REQUIRE_SHARED_DATA();
    int count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(
             testing_support::SharedDataDir() / "players")) {
        // Compares without regard to letter case, so files ending in .PCX are counted too; other
        // files in the tree are passed over.
        if (!platform::SameAsciiText(e.path().extension().string(), ".pcx")) continue;
        SCOPED_TRACE(e.path().string());
        TBitmap pic;
        EXPECT_NO_THROW(platform::LoadPicture(e.path().string(), pic));
        EXPECT_GT(pic.Width(), 0);
        EXPECT_EQ(pic.PixelFormat(), TPixelFormat::pf8bit);
        ++count;
    }
    // Without this, an empty or wrong directory would pass, as the loop would have nothing to
    // check.
    EXPECT_GT(count, 50);
    TBitmap slith; // its data ends one byte before the palette
    platform::LoadPicture((testing_support::SharedDataDir() / "players/slith/slith.pcx").string(),
                          slith);
    EXPECT_EQ(slith.Width(), 256);
    EXPECT_EQ(slith.Height(), 256);
}

TEST_F(PCXRealFiles, LibrarySamplesLoadOrAreRefused) {
    VELKOR_REQUIRE_SHARED_DATA();
    const std::filesystem::path dir = testing_support::SharedDataDir() / "pcx";
    struct Case {
        const char* File;
        int Width, Height; // 0: refused
    } cases[] = {
        {"allegro5/allegro.pcx", 320, 200},
        {"allegro5/mysha.pcx", 320, 200},
        {"allegro5/planet.pcx", 49, 49},
        {"pillow/odd_stride.pcx", 371, 150},
        {"kimageformats/indexed8.pcx", 32, 32},
        {"kimageformats/ccbug_463951.pcx", 581, 400},
        {"allegro5/mask.pcx", 420, 300},
        {"allegro5/rgb.pcx", 190, 70},
        {"kimageformats/rgb.pcx", 32, 32},
        {"kimageformats/rgb-gimp-2.8.10.pcx", 32, 32},
        {"kimageformats/bw.pcx", 32, 32},
        {"pillow/01r_00.pcx", 0, 0}, // no palette block: shorter than header and palette
        {"pillow/p_4_planes.pcx", 0, 0},
        {"pillow/pil184.pcx", 0, 0},
        {"pillow/ossfuzz-4836216264589312.pcx", 0, 0},
        {"kimageformats/dice_rgba.pcx", 0, 0},
        {"kimageformats/16color.pcx", 0, 0},
        {"kimageformats/indexed4.pcx", 0, 0},
        {"kimageformats/CGA_FSD.pcx", 0, 0},
        {"kimageformats/mono.pcx", 0, 0},
        {"kimageformats/ICONDOC.pcx", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TBitmap pic;
        // A width of 0 marks a file that must be refused; the height is not looked at then.
        if (c.Width) {
            ASSERT_NO_THROW(platform::LoadPicture((dir / c.File).string(), pic));
            EXPECT_EQ(pic.Width(), c.Width);
            EXPECT_EQ(pic.Height(), c.Height);
            continue;
        }
        try {
            platform::LoadPicture((dir / c.File).string(), pic);
            ADD_FAILURE() << "accepted";
        } catch (const platform::EInvalidGraphic& e) {
            // When loading by name the message carries the path between the fixed text and the
            // colon, unlike the one from LoadFromStream, where the colon follows directly.
            const std::string start = "Image PCX incorrecte " + (dir / c.File).string() + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
        }
    }
}

TEST_F(PCXRealFiles, PixelsMatchTheReferencePictures) {
    VELKOR_REQUIRE_SHARED_DATA();
    // ccbug_463951 has bytes per line 584 for width 581: decoding it as 581-byte rows would
    // shear the picture. The rgb and bw files are 24-bit, three planes.
    for (const char* stem : {"indexed8", "ccbug_463951", "rgb", "rgb-gimp-2.8.10", "bw"}) {
        SCOPED_TRACE(stem);
        const auto base = testing_support::SharedDataDir() / "pcx/kimageformats" / stem;
        TBitmap pcx, png;
        // The extension is appended to the text because one stem contains dots: replace_extension
        // would take the ".10" of rgb-gimp-2.8.10 for an extension and drop it.
        platform::LoadPicture(base.string() + ".pcx", pcx);
        platform::LoadPicture(base.string() + ".png", png);
        // The loops below use the PCX picture's size for both pictures, so the sizes must be equal
        // before any pixel of the PNG is read.
        ASSERT_EQ(pcx.Width(), png.Width());
        ASSERT_EQ(pcx.Height(), png.Height());
        // Counting the differences gives one failure with a total instead of one for each wrong
        // pixel.
        int differ = 0;
        for (int y = 0; y < pcx.Height(); ++y)
            for (int x = 0; x < pcx.Width(); ++x)
                differ += pcx.PixelRGB(x, y) != png.PixelRGB(x, y);
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
