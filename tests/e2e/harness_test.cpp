// The end-to-end harness itself, against a small stock X client (xmessage): what the program's
// own end-to-end tests rely on: separate servers, window lookup and geometry, keys and clicks
// reaching the focused window, screenshots that show the window, exit status and captured output.
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace testing_support;

namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body: in a
// helper it would end only the helper and the test would run on. The first missing tool ends the
// loop. Called with no arguments it leaves a trailing comma in the braces, which an initializer
// list allows.
#define REQUIRE_X_TOOLS(...)                                                                       \
    do {                                                                                           \
        for (const char* tool : {"Xvfb", "xdotool", "xwd", __VA_ARGS__})                           \
            if (!HaveProgram(tool))                                                                \
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";    \
    } while (0)

// Most significant byte first, whatever the host's own order: 7 becomes 00 00 00 07.
std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A 2 x 1 XWD dump of a 24-bit TrueColor visual: red then blue, 32 bits per pixel, LSB first.
std::string SmallXwd() {
    // Word i lies at byte 4 * i: version at 4, width at 16. The 25 words make the 100 bytes that
    // the first one declares, and two 4-byte pixels follow, 108 bytes in all.
    const std::uint32_t header[25] = {100, 7,        2,      24,   2, 1,   0, 0, 32, 0, 32, 32, 8,
                                      4,   0xff0000, 0xff00, 0xff, 8, 256, 0, 2, 1,  0, 0,  0};
    std::string s;
    for (std::uint32_t w : header)
        s += Be32(w);
    // The explicit length is needed because the literal starts with a zero byte, where the plain
    // constructor would stop and add nothing.
    s += std::string("\x00\x00\xff\x00", 4); // 0x00ff0000 red, little-endian
    s += std::string("\xff\x00\x00\x00", 4); // 0x000000ff blue
    return s;
}

} // namespace

TEST(XwdDecoding, ReadsTrueColorPixelsAndRejectsDamagedDumps) {
    const TImage image = DecodeXwd(SmallXwd());
    ASSERT_EQ(image.Width, 2);
    ASSERT_EQ(image.Height, 1);
    EXPECT_EQ(image.Rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));

    struct Case {
        const char* What;
        std::string Bytes;
    };
    std::string wrongVersion = SmallXwd(), hugeWidth = SmallXwd(), hugeHeader = SmallXwd();
    // Each damaged copy overwrites one word in place, so its length stays 108 and only that field
    // can cause the rejection.
    wrongVersion.replace(4, 4, Be32(6));
    hugeWidth.replace(16, 4, Be32(0xffffffff));
    hugeHeader.replace(0, 4, Be32(0xfffffff0));
    // The cuts fall inside the header (60 of 100 bytes) and after the first of the two pixels (104
    // of 108).
    const Case cases[] = {{"empty", ""},
                          {"header cut", SmallXwd().substr(0, 60)},
                          {"pixels cut", SmallXwd().substr(0, 104)},
                          {"other version", wrongVersion},
                          {"width beyond the data", hugeWidth},
                          {"header size beyond the data", hugeHeader}};
    for (const Case& c : cases)
        EXPECT_THROW(DecodeXwd(c.Bytes), std::runtime_error) << c.What;
}

TEST(ChildProcess, ReportsStatusOutputAndTimeouts) {
    TProcessOptions options;
    options.Env = {{"VELKOR_PROBE", "a b;c"}};
    options.WorkingDir = "/";
    TChildProcess shell("sh", {"-c", "pwd; echo \"$VELKOR_PROBE\"; echo oops >&2; exit 3"},
                        options);
    ASSERT_TRUE(shell.Wait(5s));
    EXPECT_EQ(shell.ExitCode(), 3);
    EXPECT_EQ(shell.Stdout(), "/\na b;c\n");
    EXPECT_EQ(shell.Stderr(), "oops\n");

    TChildProcess sleeper("sleep", {"30"});
    // A wait that times out must leave the child running, or the signal below would have nothing
    // to end.
    EXPECT_FALSE(sleeper.Wait(50ms));
    sleeper.Signal(SIGTERM);
    ASSERT_TRUE(sleeper.Wait(5s));
    EXPECT_EQ(sleeper.TermSignal(), SIGTERM);

    // A program that cannot be started shows up in the constructor, not as an exit status.
    EXPECT_THROW(TChildProcess("/nonexistent/program", {}), std::runtime_error);
}

TEST(Xvfb, ServersInParallelGetTheirOwnDisplays) {
    REQUIRE_X_TOOLS();
    // Both servers must be alive at once for the comparison to mean anything.
    TXvfb a, b;
    EXPECT_NE(a.Display(), b.Display());
    const TImage screen = a.Screenshot();
    EXPECT_EQ(screen.Width, 640);
    EXPECT_EQ(screen.Height, 480);
}

TEST(Xvfb, FindsAWindowSendsItKeysAndClicksAndSeesItOnScreen) {
    REQUIRE_X_TOOLS("xmessage");
    TXvfb x;
    // Taken before any client starts, as the baseline for the comparisons below.
    const TImage before = x.Screenshot();
    // xmessage exits with the value of the button chosen; Return picks the default one.
    const std::vector<std::string> args{"-geometry", "+0+0",     "-title", "Stand-in", "-buttons",
                                        "ok:3",      "-default", "ok",     "hello"};
    {
        TChildProcess client = x.Start("xmessage", args);
        const auto window = x.FindWindow("^Stand-in$");
        ASSERT_TRUE(window.has_value()) << client.Stderr();
        EXPECT_FALSE(x.FindWindow("^No such window$", 100ms).has_value());
        const TWindowGeometry g = x.Geometry(*window);
        EXPECT_EQ(g.X, 0);
        EXPECT_EQ(g.Y, 0);
        ASSERT_GT(g.Width, 10);
        ASSERT_GT(g.Height, 10);

        const TImage shown = x.Screenshot();
        const TRect box{g.X, g.Y, g.Width, g.Height};
        EXPECT_GT(CountDifferentPixels(before, shown, box), long(g.Width) * g.Height / 2);
        // Starts two pixels beyond the window's lower right corner: for a 100 x 60 window, at
        // (102, 62). It covers only the area diagonally past that corner, not the strips beside or
        // below the window.
        EXPECT_EQ(CountDifferentPixels(before, shown, {g.Width + 2, g.Height + 2, 640, 480}), 0);
        // A change alone is not enough: the window must also be clearly brighter in red than the
        // bare screen.
        EXPECT_GT(MeanColour(shown, box).R, MeanColour(before, box).R + 50);

        x.Focus(*window);
        x.Key({"Return"});
        ASSERT_TRUE(client.Wait(2s)) << "the key did not reach the window";
        EXPECT_EQ(client.ExitCode(), 3);
    }
    {
        // The first client has exited by now, so the same title can only match this one.
        TChildProcess client = x.Start("xmessage", args);
        const auto window = x.FindWindow("^Stand-in$");
        ASSERT_TRUE(window.has_value());
        // Click the button, which sits in the lower left of the dialog.
        const TWindowGeometry g = x.Geometry(*window);
        // Multiplying before dividing matters in integers: a height of 60 gives 42, while 7 / 10
        // alone would be 0. The window sits at +0+0, so offsets within it are also screen
        // positions.
        const int bx = g.Width / 4, by = g.Height * 7 / 10;
        // Start and end are the same point, which makes the drag a plain click.
        x.Drag(bx, by, bx, by, 1, 1);
        ASSERT_TRUE(client.Wait(2s)) << "the click did not reach the window";
        EXPECT_EQ(client.ExitCode(), 3);
    }
}
