// Live reload as a person editing a skin sees it: the demo on its own X server shows one of the
// build's sample players, and its skin is changed on disk while the demo runs. Rewritten in place
// and renamed over the old one, the new colour is on screen within a second; a broken rewrite
// keeps the colour shown and says so once on stderr, naming the file.
#include "support/game_fixture.h"
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const fs::path kSamplePlayers = fs::path(VELKOR_BINARY_DIR) / "players";
constexpr TRect kMiddle{220, 120, 200, 260}; // the selected player, seen from behind

// Pixels of the middle of the screen in a pure skin colour fogged part way to the background.
long Greens(const TImage& s) {
    long n = 0;
    for (int y = kMiddle.Y; y < kMiddle.Y + kMiddle.H; ++y)
        for (int x = kMiddle.X; x < kMiddle.X + kMiddle.W; ++x) {
            const std::uint8_t* p = s.At(x, y);
            n += p[0] < 60 && p[1] > 120 && p[2] < 90;
        }
    return n;
}
long Magentas(const TImage& s) {
    long n = 0;
    for (int y = kMiddle.Y; y < kMiddle.Y + kMiddle.H; ++y)
        for (int x = kMiddle.X; x < kMiddle.X + kMiddle.W; ++x) {
            const std::uint8_t* p = s.At(x, y);
            n += p[0] > 120 && p[1] < 60 && p[2] > 150;
        }
    return n;
}

void WriteInPlace(const fs::path& File, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
}

void RenameOver(const fs::path& File, const std::vector<std::uint8_t>& Bytes) {
    fs::path staged = File;
    staged += ".new";
    WriteInPlace(staged, Bytes);
    fs::rename(staged, File);
}

class LiveReloadOnScreen : public TScreenTest {};

TEST_F(LiveReloadOnScreen, ASkinRewrittenOrRenamedOverShowsWithinASecondABrokenOneKeepsTheOld) {
    VELKOR_REQUIRE_X_TOOLS();
    if (!fs::is_directory(kSamplePlayers / "ranger"))
        GTEST_SKIP() << kSamplePlayers << " is absent: the build writes the sample players there";
    TScratchProgram copy;
    fs::create_directories(copy.Dir.Path() / "players");
    fs::copy(kSamplePlayers / "ranger", copy.Dir.Path() / "players" / "ranger");
    copy.Dir.Write("velkor.ini",
                   "[Options]\nFullscreen=0\nPath=players/\n[Velkor]\np1=ranger/ranger\n");
    const fs::path skin = copy.Dir.Path() / "players" / "ranger" / "ranger.pcx";

    TXvfb x;
    TChildProcess program = x.Start(copy.Binary.string(), {}, VelkorOptions(copy.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "stderr: " << program.Stderr();
    const auto drawn = [](const TImage& s) {
        return static_cast<long>(kMiddle.W) * kMiddle.H -
               CountPixelsNear(s, kMiddle, {0, 0, 128}, 2);
    };
    Screen = x.WaitForScreen([&](const TImage& s) { return drawn(s) > 1000; });
    ASSERT_GT(drawn(Screen), 1000) << "no player drawn; stderr: " << program.Stderr();
    ASSERT_LT(Greens(Screen) + Magentas(Screen), 50) << "the sample skin is neither colour";

    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<long(const TImage&)> shown, gone; // pixels of the colour now / before
        std::size_t messages;                           // lines on stderr by then
    };
    const Step steps[] = {
        {"rewritten in place", [&] { WriteInPlace(skin, SolidPCX(0x00FF00)); }, Greens, Magentas,
         0},
        {"a new one renamed over it", [&] { RenameOver(skin, SolidPCX(0xFF00FF)); }, Magentas,
         Greens, 0},
        {"rewritten broken",
         [&] {
             WriteInPlace(skin, {'n', 'o', ' ', 'P', 'C', 'X'});
         },
         Magentas, Greens, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (step.messages == 0) {
            Screen = x.WaitForScreen([&](const TImage& s) { return step.shown(s) > 500; }, 1s);
        } else {
            std::this_thread::sleep_for(1s); // time enough for a reload that must not show
            Screen = x.Screenshot();
        }
        EXPECT_GT(step.shown(Screen), 500) << "stderr: " << program.Stderr();
        EXPECT_LT(step.gone(Screen), 50);
        const std::string err = program.Stderr();
        EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), step.messages)
            << err;
        if (step.messages > 0) {
            EXPECT_NE(err.find(skin.string()), std::string::npos) << err;
        }
    }
    x.Focus(*window);
    x.Key({"Escape"});
    EXPECT_TRUE(program.Wait(kEndAfterEscape));
    EXPECT_EQ(program.ExitCode(), 0);
}

} // namespace
