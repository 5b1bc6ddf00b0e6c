// Textures in a real OpenGL context: size, scale factors, texel placement and white padding
// read back from the texture, a textured quad drawn and read back, and sharing by file name.
#include "resources/gl_textures.h"

#include "gl/gl_binding.h"
#include "models/file_formats.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <filesystem>

namespace {

using testing_support::TempDir;

// The colour of picture pixel (x, y), y from the top, as 0xRRGGBB: distinct for every pixel
// of the small pictures used here, and never white.
std::uint32_t PatternRGB(int x, int y) {
    // Red and blue are masked to 7 bits, so neither reaches 0xFF and a picture pixel can't pass
    // for white padding. Both repeat every 128 columns; x / 64 in green keeps such columns apart:
    // at y = 0, column 0 has green 0 and column 128 has green 2. Pixel (1, 2) is red 5, green 10,
    // blue 3: 0x050A03.
    return (static_cast<std::uint32_t>(x * 3 + y) & 0x7F) << 16 |
           (static_cast<std::uint32_t>(y * 5 + x / 64) & 0xFF) << 8 |
           (static_cast<std::uint32_t>(x ^ y) & 0x7F);
}

// A tiny file format of the tests' own: width and height as two little-endian uint16, one byte
// of bits per pixel (24 or 8); the pattern is computed from the size, not stored. 8-bit pictures
// use a palette whose entry i is (i, 255 - i, i / 2) and pixel index (x + 2y) & 0xFF.
std::vector<std::uint8_t> PictureFile(int w, int h, int bits) {
    // Low byte first: a width of 320 (0x0140) is stored as 0x40, 0x01. CheckTestPicture and
    // DecodeTestPicture both count on exactly these five bytes.
    return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
            static_cast<std::uint8_t>(bits)};
}

// The colour expected of an 8-bit picture's pixel. It repeats the index and palette formulas of
// DecodeTestPicture, so the two must change together. Pixel (2, 4) has index 10, hence (10, 245,
// 5) or 0x0AF505.
std::uint32_t IndexedRGB(int x, int y) {
    const std::uint32_t i = static_cast<std::uint32_t>(x + 2 * y) & 0xFF;
    return i << 16 | (255 - i) << 8 | i / 2;
}

// Both the bytes handed in and the whole file must be 5 long. The length is tested before anything
// is read, which keeps the second LoadLE16 (bytes 2 and 3) within data. The depth byte is not
// looked at here.
platform::TPictureSize CheckTestPicture(const std::string& name, const std::uint8_t* data,
                                        std::size_t n, std::uint64_t size) {
    if (n != 5 || size != 5) throw platform::EInvalidGraphic("bad test picture " + name);
    return {platform::LoadLE16(data), platform::LoadLE16(data + 2)};
}

// Reads the file again because size carries no depth: that is only in byte 4. Each row is filled
// through ScanLine, with y = 0 as the top row.
void DecodeTestPicture(platform::TPictureFile& file, platform::TPictureSize size,
                       platform::TBitmap& out, platform::TPictureWarnings&) {
    const std::vector<std::uint8_t> data = file.Read(0, 5);
    const int w = size.Width;
    const int h = size.Height;
    // Only a depth of 8 takes the palette branch; every other value is decoded as 24-bit.
    if (data[4] == 8) {
        out.SetPixelFormat(platform::TPixelFormat::pf8bit);
        out.SetSize(w, h);
        for (int i = 0; i < 256; ++i)
            out.Palette()[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                          static_cast<std::uint8_t>(255 - i),
                                                          static_cast<std::uint8_t>(i / 2), 0};
        out.SetPaletteSize(256);
        // Pixels hold palette indices, not colours. The sum wraps at 256, just as IndexedRGB wraps
        // it.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.ScanLine(y)[x] = static_cast<std::uint8_t>((x + 2 * y) & 0xFF);
    } else {
        out.SetPixelFormat(platform::TPixelFormat::pf24bit);
        out.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // PatternRGB has red in its high byte while the bitmap row holds blue first, so
                // the lowest byte goes out first. A texture read back as RGB matches only if red
                // and blue were exchanged on the way.
                const std::uint32_t c = PatternRGB(x, y);
                std::uint8_t* p = out.ScanLine(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(c);       // blue
                p[1] = static_cast<std::uint8_t>(c >> 8);  // green
                p[2] = static_cast<std::uint8_t>(c >> 16); // red
            }
    }
}

// Gives each test a GL context, an empty texture manager, a temporary folder and the "tpic"
// format, so textures are made through the manager's ordinary file loading.
class Textures : public testing_support::GLTest {
protected:
    // The same size as the large test picture, so the drawing test can give each picture pixel one
    // window pixel.
    Textures() : GLTest(320, 200) {}
    void SetUp() override {
        GLTest::SetUp();
        platform::RegisterFileFormat("tpic",
                                     {"test pictures", 5, CheckTestPicture, DecodeTestPicture});
    }
    void TearDown() override {
        // Undoes SetUp in reverse order; the next test's SetUp registers the format again.
        platform::UnregisterFileFormat("tpic");
        GLTest::TearDown();
    }

    // The bound texture's level 0, RGB, rows packed without padding.
    static std::vector<std::uint8_t> ReadTexture(int W, int H) {
        std::vector<std::uint8_t> texels(static_cast<std::size_t>(W) * H * 3);
        // With GL's default pack alignment of 4, each 3-byte row of a 1x4 texture would be padded
        // to 4 bytes and the read would run past the 12 bytes reserved here.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    TempDir Dir;
    TTextureManager Manager;
};

// Each side of the texture is the next power of two not below the picture's, and each scale factor
// is picture size over texture size: 320x200 gives 512x256, with 320 / 512 = 0.625 and 200 / 256 =
// 0.78125. Sides that are powers of two already stay as they are, with a factor of 1.
TEST_F(Textures, PictureFillsTheTopLeftOfAPowerOfTwoTextureAndTheRestIsWhite) {
    struct Case {
        int w, h, bits, W, H;
        float scaleU, scaleV;
    };
    const Case cases[] = {
        {320, 200, 24, 512, 256, 0.625f, 0.78125f},
        {256, 256, 24, 256, 256, 1.0f, 1.0f},
        {2, 2, 24, 2, 2, 1.0f, 1.0f},
        {257, 1, 24, 512, 1, 257.0f / 512, 1.0f},
        {1, 3, 24, 1, 4, 1.0f, 0.75f},  // one-texel rows: 3 bytes padded to 4
        {3, 5, 8, 4, 8, 0.75f, 0.625f}, // palettised picture
        {130, 3, 8, 256, 4, 130.0f / 256, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                     std::to_string(c.bits));
        // The manager shares textures by file name, so each case needs a name of its own; size and
        // depth together make it unique.
        const std::string name = "p" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_" +
                                 std::to_string(c.bits) + ".tpic";
        TTextureInstance* t = Manager.GetTexture(Dir.Write(name, PictureFile(c.w, c.h, c.bits)));
        EXPECT_EQ(t->TextureWidth, c.W);
        EXPECT_EQ(t->TextureHeight, c.H);
        EXPECT_FLOAT_EQ(t->ScaleU, c.scaleU);
        EXPECT_FLOAT_EQ(t->ScaleV, c.scaleV);

        // GetTexture must leave its texture bound: the level queries and ReadTexture below act on
        // whatever is bound.
        GLint bound = 0, width = 0, height = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<std::uint32_t>(bound), t->Texture.Name()); // left bound
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        // These stop the test on a mismatch, because ReadTexture sizes its buffer from the
        // expected width and height and a larger texture would overflow it.
        ASSERT_EQ(width, c.W);
        ASSERT_EQ(height, c.H);

        const std::vector<std::uint8_t> texels = ReadTexture(c.W, c.H);
        int wrong = 0;
        for (int r = 0; r < c.H; ++r)
            for (int col = 0; col < c.W; ++col) {
                // Rows are the texture's width apart, not the picture's. In a 4-wide texture,
                // column 2 of row 1 starts at byte (4 + 2) * 3 = 18.
                const std::uint8_t* p = &texels[(static_cast<std::size_t>(r) * c.W + col) * 3];
                const std::uint32_t got = std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
                const std::uint32_t want =
                    r < c.h && col < c.w ? (c.bits == 8 ? IndexedRGB(col, r) : PatternRGB(col, r))
                                         : 0xFFFFFFu;
                // The count goes up only on a mismatch, and only the first three are reported
                // singly, so a wholly wrong texture doesn't flood the log; the total is checked
                // after the loops.
                if (got != want && ++wrong <= 3)
                    ADD_FAILURE() << "texel (" << col << ", " << r << ") is " << std::hex << got
                                  << ", expected " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A 2-texel-wide picture is loaded while the caller's settings describe rows of 3 texels with the
// first one skipped, so an upload that took those settings as they are would pick up the wrong
// bytes.
TEST_F(Textures, UploadDoesNotDependOnTheCallersPixelStore) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    TTextureInstance* t = Manager.GetTexture(Dir.Write("odd.tpic", PictureFile(2, 3, 24)));
    GLint rowLength = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(rowLength, 3); // put back
    const std::vector<std::uint8_t> texels = ReadTexture(t->TextureWidth, t->TextureHeight);
    // Rows of 6 bytes padded to 8: row 2 is wrong if the rows were read unpadded, or as rows of
    // 3 texels, or from their second texel.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 2}}) {
        // The 2 is the texture's width: 2x3 becomes 2x4, padded only downwards. For (1, 2) the
        // byte offset is (2 * 2 + 1) * 3 = 15 and the colour 0x050A03.
        const std::uint8_t* p = &texels[static_cast<std::size_t>(y * 2 + x) * 3];
        EXPECT_EQ(std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2], PatternRGB(x, y)) << x << "," << y;
    }
}

// Checks that the scale factors crop the white padding exactly and that texture row 0 is the top
// of the picture. An error in either shows at the corners.
TEST_F(Textures, DrawnWithItsScaleFactorsAQuadShowsThePictureUpright) {
    TTextureInstance* t = Manager.GetTexture(Dir.Write("skin.tpic", PictureFile(320, 200, 24)));
    glViewport(0, 0, 320, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 320, 200, 0, -1, 1); // y down, as the picture's rows go
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    // GL_REPLACE makes the drawn colour the texel itself; the default mode would multiply it by
    // the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    t->Texture.Bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    // Ending at ScaleU rather than 1 stretches 320 of the 512 texel columns over 320 pixels, so
    // texel centres fall on pixel centres.
    glTexCoord2f(t->ScaleU, 0);
    glVertex2f(320, 0);
    glTexCoord2f(t->ScaleU, t->ScaleV);
    glVertex2f(320, 200);
    glTexCoord2f(0, t->ScaleV);
    glVertex2f(0, 200);
    glEnd();
    glDisable(GL_TEXTURE_2D);

    // Window row y (from the bottom) shows picture row 199 - y; one pixel per texel.
    for (auto [x, row] : {std::pair{0, 0}, std::pair{319, 0}, std::pair{0, 199},
                          std::pair{319, 199}, std::pair{160, 100}, std::pair{77, 13}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(row));
        // ReadPixel gives red in the top byte and alpha in the lowest, hence the shift and the
        // 0xFF. Picture pixel (319, 0) is 0x3D043F, read as 0x3D043FFF from window row 199.
        EXPECT_EQ(ReadPixel(x, 199 - row), PatternRGB(x, row) << 8 | 0xFF);
    }
}

TEST_F(Textures, OneTexturePerFileInAnyLetterCaseDeletedWithTheLastRelease) {
    const std::string path = Dir.Write("Skin.tpic", PictureFile(4, 4, 24));
    TTextureInstance* a = Manager.GetTexture(path);
    const std::filesystem::path p(path);
    TTextureInstance* b =
        Manager.GetTexture((p.parent_path() / "SKIN.TPIC").string()); // found by the cache
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);
    // Kept in a local because the instance is not touched again after its last Release;
    // glIsTexture then needs only the number.
    const GLuint name = a->Texture.Name();
    EXPECT_TRUE(glIsTexture(name));
    a->Release();
    EXPECT_TRUE(glIsTexture(name));
    b->Release();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(Manager.List.empty());
}

// Three failures are tried, a file that doesn't exist, one with bad contents and one with an
// unregistered extension, after one good load whose entry and count must survive them.
TEST_F(Textures, AFileThatCannotBeLoadedLeavesTheCacheUnchanged) {
    Manager.GetTexture(Dir.Write("ok.tpic", PictureFile(2, 2, 24)));
    const std::string missing = (Dir.Path() / "missing.tpic").string();
    try {
        Manager.GetTexture(missing);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), ("Unable to open " + missing).c_str());
    }
    // Two bytes instead of five, which CheckTestPicture refuses.
    EXPECT_THROW(Manager.GetTexture(Dir.Write("bad.tpic", std::string("xx"))),
                 platform::EInvalidGraphic);
    EXPECT_THROW(Manager.GetTexture(Dir.Write("skin.unknown", std::string("xx"))),
                 platform::Exception);
    // Stops here unless exactly one entry is left, since the next line indexes the list.
    ASSERT_EQ(Manager.List.size(), 1u);
    EXPECT_EQ(Manager.List[0].second->RefCount, 1);
}

// Compares each texture with the same file loaded separately by LoadPicture, so no colours need to
// be written down here. Cases with W = 0 check texels only, not sizes or scale factors.
TEST_F(Textures, RealSkinsBecomeTexturesOfTheirOwnPixels) {
    VELKOR_REQUIRE_SHARED_DATA();
    RegisterFileFormats();
    struct Case {
        const char* file; // spelled as the roster builds names
        int W, H;
        float scaleU, scaleV;
    };
    const std::filesystem::path players = testing_support::SharedDataDir() / "players";
    for (const Case& c : {Case{"vicar/vernon.pcx", 512, 256, 0.625f, 0.78125f},
                          Case{"UfoPS/PSuit.pcx", 256, 256, 1.0f, 180.0f / 256},
                          Case{"zarlag/weapon.pcx", 0, 0, 0, 0}, // WEAPON.PCX on disk
                          Case{"fulimo/weapon.pcx", 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.file);
        const std::string path = (players / c.file).string();
        platform::TBitmap picture;
        platform::LoadPicture(path, picture);
        TTextureInstance* t = Manager.GetTexture(path);
        if (c.W) {
            EXPECT_EQ(t->TextureWidth, c.W);
            EXPECT_EQ(t->TextureHeight, c.H);
            EXPECT_FLOAT_EQ(t->ScaleU, c.scaleU);
            EXPECT_FLOAT_EQ(t->ScaleV, c.scaleV);
        }
        const std::vector<std::uint8_t> texels = ReadTexture(t->TextureWidth, t->TextureHeight);
        int wrong = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                const std::uint8_t* p =
                    &texels[(static_cast<std::size_t>(y) * t->TextureWidth + x) * 3];
                // Each comparison adds 0 or 1, so wrong ends as the number of differing pixels.
                // Only the picture's area is compared, not the padding.
                wrong += (std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2]) != picture.PixelRGB(x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
    UnregisterFileFormats();
}

// The 2x2 picture takes 12 bytes; the 99 after them must stay, which shows that the swap stops at
// the last pixel.
TEST(SwapRedBlue, SwapsTheFirstAndThirdByteOfEveryPixel) {
    std::vector<std::uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99};
    SwapRedBlue(px.data(), 2, 2);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 99}));
}

} // namespace
