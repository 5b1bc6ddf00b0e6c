// The picture loader's built-in formats and failures, and the PNG writer that makes its
// fixtures.
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
