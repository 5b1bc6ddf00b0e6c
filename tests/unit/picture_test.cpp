// The picture loader's built-in formats and failures, content checked against the extension,
// size limits, and the PNG writer that makes its fixtures.
#include "models/file_formats.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::TBitmap;

std::string MessageOf(const std::string& file) {
    TBitmap pic;
    try {
        platform::LoadPicture(file, pic);
    } catch (const platform::Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(PictureLoader, FailuresNameTheFile) {
    testing_support::TempDir dir;
    const std::string missing = (dir.Path() / "none.png").string();
    EXPECT_EQ(MessageOf(missing), "Unable to open " + missing);
    EXPECT_EQ(MessageOf(dir.Path().string() + "/.png"),
              "Unable to open " + dir.Path().string() + "/.png");
    std::filesystem::create_directory(dir.Path() / "folder.png");
    EXPECT_EQ(MessageOf((dir.Path() / "folder.png").string()),
              "Unable to open " + (dir.Path() / "folder.png").string());

    const std::string unknown = dir.Write("skin.xyz", std::string("data"));
    const std::string m = MessageOf(unknown);
    EXPECT_NE(m.find(unknown), std::string::npos) << m;
    EXPECT_NE(m.find("xyz"), std::string::npos) << m;
    EXPECT_NE(MessageOf(dir.Write("skin", std::string("data"))).find("skin"), std::string::npos);

    // A damaged file raises and leaves the picture as it was.
    const std::string bad = dir.Write("bad.PNG", std::string("\x89PNG garbage"));
    TBitmap pic;
    pic.SetSize(3, 1);
    EXPECT_THROW(platform::LoadPicture(bad, pic), platform::EInvalidGraphic);
    EXPECT_EQ(pic.Width(), 3);
    EXPECT_NE(MessageOf(bad).find(bad), std::string::npos);
}

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const std::string& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes Padded(Bytes b, std::size_t size) {
    b.resize(std::max(b.size(), size), 0);
    return b;
}
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Small but complete files of every kind: what the loader reads, and what stb_image would
// decode if it were asked to guess.
Bytes PNG2x2() {
    testing_support::TempDir dir;
    const std::vector<std::uint8_t> rgb(12, 0x40);
    const std::string name = (dir.Path() / "p.png").string();
    platform::SavePNG(name, 2, 2, rgb.data(), 6, 3);
    return testing_support::ReadFileBytes(name);
}
Bytes BMP2x2() {
    Bytes b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
               0,   0,   0,  2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
    b.resize(54, 0);
    b.resize(70, 0x40); // two rows of two pixels, each row padded to 8 bytes
    return b;
}
Bytes TGA2x2(std::uint8_t mapType = 0, std::uint8_t type = 2, std::uint8_t bits = 24) {
    Bytes b = {0, mapType, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, bits, 0x20};
    b.resize(18 + 12, 0x40);
    return b;
}
Bytes PCX2x2() { // pixels 1, 2 / 3, 4; every palette entry (0x40, 0x40, 0x40)
    Bytes b(128 + 4 + 769, 0x40);
    std::fill(b.begin(), b.begin() + 128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8, b[8] = 1, b[10] = 1, b[65] = 1, b[66] = 2;
    b[128] = 1, b[129] = 2, b[130] = 3, b[131] = 4, b[132] = 12;
    return b;
}
const Bytes GIF1x1 = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                      0,   0xFF, 0xFF, 0xFF, 0,   0,   0, 0x2C, 0, 0, 0,    0,
                      1,   0,    1,    0,    0,   2,   2, 0x44, 1, 0, 0x3B};
const Bytes PSD1x1 = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1,
                      0,   8,   0,   3,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9};
const Bytes PPM1x1 = Text("P6\n1 1\n255\n") + "abc";
const Bytes HDR1x1 = Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x80\x80\x80\x81");
const Bytes PIC = Padded(Text("S\x80\xF6\x34"), 88) + "PICT";
// 50 bytes on which stb's Radiance decoder loops for ever: a run-length row whose data ends.
const Bytes HDRThatHangs =
    Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 16\n\x02\x02") + std::string("\x00\x10", 2);

class PictureContent : public ::testing::Test {
protected:
    void SetUp() override { RegisterFileFormats(); }
    void TearDown() override { UnregisterFileFormats(); }
    testing_support::TempDir Dir;
};

// Each file is decoded as what its extension names, and only when its content is that: the
// refusal comes from the header, before any decoder runs (so none can hang on it).
TEST_F(PictureContent, AFileIsDecodedOnlyAsTheFormatItsExtensionNames) {
    struct Case {
        const char* File;
        Bytes Content;
        std::string Refusal; // how the message goes on after the file's name; empty: it loads
    };
    const std::string notPNG = "not a PNG file", notTGA = "not a TGA file";
    const Case cases[] = {
        {"skin.png", PNG2x2(), ""},
        {"skin.bmp", BMP2x2(), ""},
        {"skin.tga", TGA2x2(), ""},
        {"skin.pcx", PCX2x2(), ""},
        {"hdr.png", HDR1x1, notPNG},
        {"gif.png", GIF1x1, notPNG},
        {"bmp.png", BMP2x2(), notPNG},
        {"pcx.png", PCX2x2(), notPNG},
        {"tga.png", TGA2x2(), notPNG},
        {"psd.bmp", PSD1x1, "not a BMP file"},
        {"png.bmp", PNG2x2(), "not a BMP file"},
        {"ppm.jpg", PPM1x1, "not a JPEG file"},
        {"png.jpeg", PNG2x2(), "not a JPEG file"},
        {"gif.tga", GIF1x1, notTGA},
        {"hdr.tga", HDR1x1, notTGA},
        {"pic.tga", PIC, notTGA},
        {"ppm.tga", PPM1x1, notTGA},
        {"psd.tga", PSD1x1, notTGA},
        {"png.tga", PNG2x2(), notTGA},
        {"text.tga", Text("just some text, long enough for a header"), notTGA},
        {"colour map type 2.tga", TGA2x2(2), notTGA},
        {"mapped without a map.tga", TGA2x2(0, 1, 8), notTGA},
        {"7 bits per pixel.tga", TGA2x2(0, 2, 7), notTGA},
        {"image type 4.tga", TGA2x2(0, 4), notTGA},
        {"cut.tga", Cut(TGA2x2(), 29), "TGA file of 29 bytes"},
        {"png.pcx", Padded(PNG2x2(), 1000), "not a PCX file"},
        {"gif.pcx", Padded(GIF1x1, 1000), "not a PCX file"},
        {"hdr.pcx", HDRThatHangs, "50 bytes"},
        {"hang.png", HDRThatHangs, notPNG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string name = Dir.Write(c.File, c.Content);
        TBitmap pic;
        try {
            platform::LoadPicture(name, pic);
            EXPECT_EQ(c.Refusal, "") << "loaded";
            EXPECT_EQ(pic.Width(), 2);
        } catch (const platform::EInvalidGraphic& e) {
            const bool pcx = name.ends_with(".pcx");
            const std::string start =
                (pcx ? "Image PCX incorrecte " : "Invalid picture ") + name + ": " + c.Refusal;
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
            EXPECT_NE(c.Refusal, "");
        }
    }
}

// A picture larger than a skin can be is refused from its header; a file far larger than its
// picture is refused before it is read (built-in formats), or read only as far as its picture
// can use (PCX: the palette block is still found at its end).
TEST_F(PictureContent, DeclaredSizesAreBoundedBeforeTheFileIsRead) {
    const auto pcx = [](int w, int h, int bytesPerLine, std::size_t runs) {
        Bytes b = PCX2x2();
        b[8] = static_cast<std::uint8_t>(w - 1), b[9] = static_cast<std::uint8_t>((w - 1) >> 8);
        b[10] = static_cast<std::uint8_t>(h - 1), b[11] = static_cast<std::uint8_t>((h - 1) >> 8);
        b[66] = static_cast<std::uint8_t>(bytesPerLine);
        b[67] = static_cast<std::uint8_t>(bytesPerLine >> 8);
        b.insert(b.begin() + 128 + 4, runs, 0); // more pixels of colour 0
        return b;
    };
    const auto wide = [] {
        testing_support::TempDir dir;
        const std::vector<std::uint8_t> rgb(3 * 4097, 0x40);
        const std::string name = (dir.Path() / "w.png").string();
        platform::SavePNG(name, 4097, 1, rgb.data(), 3 * 4097, 3);
        return testing_support::ReadFileBytes(name);
    };
    struct Case {
        const char* File;
        Bytes Content;
        std::uint64_t SparseSize; // grown to this size: a hole of zero bytes, then for a PCX its
                                  // palette block again
        std::string Refusal;      // empty: loads
    };
    const Case cases[] = {
        {"16384 square.pcx", pcx(16384, 16384, 16384, 8 * 1024 * 1024), 0, "16384 x 16384 pixels"},
        {"4097 wide.pcx", pcx(4097, 1, 4097, 4096), 0, "4097 x 1 pixels"},
        {"long rows.pcx", pcx(2, 2, 4000, 0), 0, "bytes per line 4000"},
        {"4097 wide.png", wide(), 0, "4097 x 1 pixels declared"},
        {"sparse 1 GiB.png", PNG2x2(), std::uint64_t{1} << 30, "1073741824 bytes, more than"},
        {"sparse 1 GiB.pcx", PCX2x2(), std::uint64_t{1} << 30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string name = Dir.Write(c.File, c.Content);
        if (c.SparseSize) std::filesystem::resize_file(name, c.SparseSize);
        if (c.SparseSize && name.ends_with(".pcx")) {
            const Bytes block(c.Content.end() - 769, c.Content.end());
            std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(c.SparseSize - block.size()));
            f.write(reinterpret_cast<const char*>(block.data()),
                    static_cast<std::streamsize>(block.size()));
        }
        TBitmap pic;
        try {
            platform::LoadPicture(name, pic);
            EXPECT_EQ(c.Refusal, "") << "loaded";
            EXPECT_EQ(pic.Width(), 2);
            EXPECT_EQ(pic.PixelRGB(1, 1), 0x404040u) << "the palette from the end of the file";
        } catch (const platform::EInvalidGraphic& e) {
            const std::string start =
                (name.ends_with(".pcx") ? "Image PCX incorrecte " : "Invalid picture ") + name +
                ": " + c.Refusal;
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
            EXPECT_NE(c.Refusal, "");
        }
        std::filesystem::remove(name);
    }
}

// A PNG of one black pixel whose image data inflates to 160 MB of zeros (a deflate stream of
// 620000 copies of 258 bytes, 13 bits each, within the megabyte a file may have beyond its
// pixels): the picture loads and takes no more memory than a picture of that size.
Bytes InflatingPNG() {
    Bytes zlib = {0x78, 0x01};
    unsigned bits = 0, count = 0;
    const auto put = [&](unsigned value, unsigned n) { // n bits, least significant first
        for (unsigned i = 0; i < n; ++i, value >>= 1) {
            bits |= (value & 1u) << count;
            if (++count == 8) zlib.push_back(static_cast<std::uint8_t>(bits)), bits = count = 0;
        }
    };
    const auto code = [&](unsigned value, unsigned n) { // a Huffman code, most significant first
        for (unsigned i = n; i-- > 0;)
            put(value >> i, 1);
    };
    put(1, 1), put(1, 2);       // the last block, fixed Huffman codes
    for (int i = 0; i < 4; ++i) // the row's filter byte and its pixel: literal zeros
        code(0x30, 8);
    const std::uint64_t copies = 620000;
    for (std::uint64_t i = 0; i < copies; ++i)
        code(0xC5, 8), code(0, 5); // length 258 at distance 1
    code(0, 7);                    // end of block
    if (count) zlib.push_back(static_cast<std::uint8_t>(bits));
    const std::uint64_t length = 4 + 258 * copies; // all zeros: a = 1, b = length
    const std::uint32_t adler = static_cast<std::uint32_t>((length % 65521) << 16 | 1);
    for (int shift = 24; shift >= 0; shift -= 8)
        zlib.push_back(static_cast<std::uint8_t>(adler >> shift));

    const auto crc = [](const Bytes& b, std::size_t from) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = from; i < b.size(); ++i) {
            c ^= b[i];
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const std::uint32_t c = crc(png, start);
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(c >> shift));
    };
    chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}); // 1 x 1, 8-bit RGB
    chunk("IDAT", zlib);
    chunk("IEND", {});
    return png;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PictureLoader, ImageDataTakesNoMoreMemoryThanItsPicture) {
    testing_support::TempDir dir;
    const std::string name = dir.Write("inflating.png", InflatingPNG());
    ASSERT_LT(std::filesystem::file_size(name), (1u << 20) + 9u);
    const long before = PeakKilobytes();
    TBitmap pic;
    platform::LoadPicture(name, pic);
    EXPECT_EQ(pic.Width(), 1);
    EXPECT_EQ(pic.PixelRGB(0, 0), 0x000000u);
    EXPECT_LT(PeakKilobytes() - before, 32 * 1024) << "kilobytes more at the peak";
}

TEST(PictureLoader, PNGRowsColoursAndAlphaOnWhite) {
    testing_support::TempDir dir;
    // 2 x 2 RGBA: top row red (opaque), green (transparent); bottom row blue, half-grey.
    const std::vector<std::uint8_t> rgba = {255, 0, 0,   255, 0, 255, 0, 0,
                                            0,   0, 255, 255, 0, 0,   0, 128};
    const std::string name = (dir.Path() / "p.png").string();
    platform::SavePNG(name, 2, 2, rgba.data(), 8, 4);
    TBitmap pic;
    platform::LoadPicture(name, pic);
    ASSERT_EQ(pic.Width(), 2);
    ASSERT_EQ(pic.Height(), 2);
    EXPECT_EQ(pic.PixelFormat(), platform::TPixelFormat::pf24bit);
    EXPECT_EQ(pic.PixelRGB(0, 0), 0xFF0000u);
    EXPECT_EQ(pic.PixelRGB(1, 0), 0xFFFFFFu);
    EXPECT_EQ(pic.PixelRGB(0, 1), 0x0000FFu);
    EXPECT_EQ(pic.PixelRGB(1, 1), 0x7F7F7Fu); // black at 128/255 over white
}

TEST(PNGWriter, NeverReplacesAFileUnlessAskedAndReadsBottomUpBuffers) {
    testing_support::TempDir dir;
    const std::string name = dir.Write("out.png", std::string("keep"));
    // Bottom-up memory: the top row (white) is the second row in memory.
    const std::vector<std::uint8_t> rgb = {0, 0, 0, 0, 255, 255, 255, 0};
    EXPECT_THROW(platform::SavePNG(name, 1, 2, rgb.data() + 4, -4), platform::Exception);
    EXPECT_EQ(testing_support::ReadFileBytes(name).size(), 4u);
    platform::SavePNG(name, 1, 2, rgb.data() + 4, -4, 3, true);
    TBitmap pic;
    platform::LoadPicture(name, pic);
    EXPECT_EQ(pic.PixelRGB(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pic.PixelRGB(0, 1), 0x000000u);

    const std::string bad = (dir.Path() / "no/such/dir.png").string();
    try {
        platform::SavePNG(bad, 1, 1, rgb.data(), 4);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos);
    }
}

TEST(PNGWriter, FastCompressionKeepsEveryPixel) {
    testing_support::TempDir dir;
    // Runs, gradients and noise, so that the filters and zlib's matches all have work to do.
    const int w = 97, h = 61;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t x = i / 3 % w, y = i / 3 / w;
        rgb[i] = static_cast<std::uint8_t>(y < 20 ? x * 2 : y < 40 ? (x / 8) * 30 : seed >> 24);
    }
    const std::string small = (dir.Path() / "small.png").string();
    const std::string fast = (dir.Path() / "fast.png").string();
    platform::SavePNG(small, w, h, rgb.data(), w * 3, 3, false, platform::TPngCompression::Small);
    platform::SavePNG(fast, w, h, rgb.data(), w * 3, 3, false, platform::TPngCompression::Fast);
    EXPECT_NE(testing_support::ReadFileBytes(small), testing_support::ReadFileBytes(fast));
    for (const std::string& name : {small, fast}) {
        TBitmap pic;
        platform::LoadPicture(name, pic);
        ASSERT_EQ(pic.Width(), w);
        ASSERT_EQ(pic.Height(), h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                const std::uint32_t want = (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
                wrong += pic.PixelRGB(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}

} // namespace
