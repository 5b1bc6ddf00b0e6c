// F12 screenshots: saved from the frame just drawn, numbered, never overwriting, and a failed
// save reported without stopping the program.
#include "app/screenshot.h"
#include "platform/key_codes.h"
#include "platform/picture.h"
#include "support/game_fixture.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

using testing_support::GameTest;
using testing_support::THome;
namespace fs = std::filesystem;

class Screenshot : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        InShots.emplace(Dir->Path() / "shots");
    }
    void TearDown() override {
        InShots.reset();
        GameTest::TearDown();
    }
    void PressF12() {
        std::uint16_t key = platform::VK_F12;
        Form->GLFormKeyDown(key);
    }
    std::optional<testing_support::TCurrentFolder> InShots;
};

TEST_F(Screenshot, TheDrawnFrameGoesToTheNextFreeName) {
    LoadPlayers(1);
    std::ofstream("velkor-0001.png") << "someone else's";
    Tick += 400;
    Form->RenderFrame();
    EXPECT_FALSE(fs::exists("velkor-0002.png")) << "only on request";

    PressF12();
    Tick += 400;
    Form->RenderFrame();
    EXPECT_FALSE(ScreenshotRequested());
    EXPECT_EQ(testing_support::ReadFileBytes("velkor-0001.png").size(), 14u) << "not overwritten";
    ASSERT_TRUE(fs::exists("velkor-0002.png"));

    platform::TBitmap shot;
    platform::LoadPicture("velkor-0002.png", shot);
    ASSERT_EQ(shot.Width(), W);
    ASSERT_EQ(shot.Height(), H);
    // Top-down in the file, bottom-up in GL: compare a few pixels of both.
    for (const auto& [x, y] : {std::pair{10, 470}, std::pair{320, 300}, std::pair{600, 5}}) {
        const std::uint32_t gl = ReadPixel(x, y);
        EXPECT_EQ(shot.PixelRGB(x, H - 1 - y), gl >> 8) << x << "," << y;
    }

    PressF12();
    Form->RenderFrame();
    EXPECT_TRUE(fs::exists("velkor-0003.png"));
}

TEST_F(Screenshot, AnUnwritableFolderSendsThePictureToTheXdgPicturesFolder) {
    LoadPlayers(1);
    const THome home(Dir->Path().string());
    fs::remove(fs::current_path()); // the current folder is gone: nothing can be created in it
    PressF12();
    testing::internal::CaptureStdout();
    Form->RenderFrame();
    const std::string out = testing::internal::GetCapturedStdout();
    const fs::path picture = Dir->Path() / "Pictures" / "velkor-0001.png";
    EXPECT_EQ(out, picture.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(picture));
}

TEST_F(Screenshot, AFailedSaveIsReportedAndTheProgramRunsOn) {
    LoadPlayers(1);
    const THome home("/proc/velkor-nowhere"); // no pictures folder can be made there either
    fs::remove(fs::current_path()); // the current folder is gone: nothing can be created in it
    PressF12();
    testing::internal::CaptureStderr();
    Form->RenderFrame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Form->FrameCount, 1);
    EXPECT_FALSE(ScreenshotRequested());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("screenshot"), std::string::npos) << err;
}

} // namespace
