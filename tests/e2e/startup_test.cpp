// The program as a user starts it: its window on a private X server, Escape to quit, and the
// ways a start can fail (no display, no INI file, a missing model file).
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The program ends within a second of Escape. A sanitized build spends most of a second in the
// leak check at exit alone, so it gets more time.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kEndAfterEscape = 5s;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr auto kEndAfterEscape = 5s;
#else
constexpr auto kEndAfterEscape = 1s;
#endif
#else
constexpr auto kEndAfterEscape = 1s;
#endif

constexpr long kScreenPixels = 640 * 480;

// CPU time (user + system) the process has used so far, in seconds, from /proc/PID/stat.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which is in parentheses and may hold blanks): state is
    // field 3, utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}
// The clear colour of the scene, (0, 0, 0.5).
constexpr std::array<std::uint8_t, 3> kFogBlue = {0, 0, 128};

// Keeps the last screenshot of a failing test in the build folder.
class Startup : public TScreenTest {};

} // namespace

TEST_F(Startup, OpensABorderless640x480WindowAtTheOriginAndEndsOnEscape) {
    VELKOR_REQUIRE_X_TOOLS();
    if (!fs::exists(VELKOR_BINARY_DIR "/velkor.ini"))
        GTEST_SKIP() << "build/velkor.ini is absent: the build writes it with the sample players";
    TXvfb x;
    TChildProcess program = x.Start(kVelkorBinary, {}, VelkorOptions(VELKOR_BINARY_DIR));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    const TWindowGeometry g = x.Geometry(*window);
    EXPECT_EQ(g.X, 0);
    EXPECT_EQ(g.Y, 0);
    EXPECT_EQ(g.Width, 640);
    EXPECT_EQ(g.Height, 480);

    // The first frames follow the window within moments: the fog-blue clear colour fills most of
    // the screen, and the players, tags, status line and radar stand out from it.
    const auto fogPixels = [](const TImage& screen) {
        return CountPixelsNear(screen, screen.Whole(), kFogBlue, 2);
    };
    Screen = x.WaitForScreen([&](const TImage& s) { return fogPixels(s) > kScreenPixels / 2; });
    const long fog = fogPixels(Screen);
    EXPECT_GT(fog, kScreenPixels / 2) << "the scene's background is not on screen";
    EXPECT_LT(fog, kScreenPixels * 99 / 100) << "nothing drawn over the background";

    x.Focus(*window);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}

// The benchmarks' frame timer: asked for, it prints one line with the median frame time and the
// program ends by itself, as after Escape.
TEST_F(Startup, WithBenchFramesSetPrintsTheMedianFrameTimeAndEnds) {
    VELKOR_REQUIRE_X_TOOLS();
    if (!fs::exists(VELKOR_BINARY_DIR "/velkor.ini"))
        GTEST_SKIP() << "build/velkor.ini is absent: the build writes it with the sample players";
    TXvfb x;
    TProcessOptions o = VelkorOptions(VELKOR_BINARY_DIR);
    o.Env.emplace_back("VELKOR_BENCH_FRAMES", "5");
    TChildProcess program = x.Start(kVelkorBinary, {}, o);
    ASSERT_TRUE(program.Wait(20s)) << "still running after the timed frames";
    EXPECT_EQ(program.ExitCode(), 0) << program.Stderr();
    EXPECT_THAT(program.Stdout(), testing::MatchesRegex("frame-ms [0-9]+\\.[0-9][0-9][0-9]\n"));
}

TEST_F(Startup, WithoutADisplayEndsWithOneLineOnStderr) {
    TProcessOptions o = VelkorOptions(VELKOR_BINARY_DIR);
    o.Unset.push_back("DISPLAY");
    o.Unset.push_back("WAYLAND_DISPLAY");
    TChildProcess program(kVelkorBinary, {}, o);
    ASSERT_TRUE(program.Wait(10s));
    EXPECT_NE(program.ExitCode(), 0);
    const auto lines = Lines(program.Stderr());
    ASSERT_EQ(lines.size(), 1u) << program.Stderr();
    EXPECT_FALSE(lines[0].empty());
}

// No INI file, or a velkor.ini that is a FIFO (whose opening would wait for a writer for ever)
// or a folder: the program ends at once.
TEST_F(Startup, WithoutARegularIniFileEndsWithOneLineNamingIt) {
    VELKOR_REQUIRE_X_TOOLS();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make; // makes the INI file at that path
    };
    const Case cases[] = {
        {"no INI file", [](const fs::path&) {}},
        {"a FIFO", [](const fs::path& ini) { MakeFifo(ini); }},
        {"a folder", [](const fs::path& ini) { fs::create_directory(ini); }},
    };
    TXvfb x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScratchProgram copy;
        c.make(copy.Dir.Path() / "velkor.ini");
        TChildProcess program = x.Start(copy.Binary.string(), {}, VelkorOptions(copy.Dir.Path()));
        ASSERT_TRUE(program.Wait(10s)) << "still running";
        EXPECT_NE(program.ExitCode(), 0);
        const auto lines = Lines(program.Stderr());
        ASSERT_EQ(lines.size(), 1u) << program.Stderr();
        EXPECT_NE(lines[0].find("velkor.ini"), std::string::npos) << lines[0];
    }
}

TEST_F(Startup, AMissingModelFileIsReportedAndTheEmptyWindowStillEndsOnEscape) {
    VELKOR_REQUIRE_X_TOOLS();
    TScratchProgram copy;
    copy.Dir.Write("velkor.ini", "[Options]\nPath=nowhere/\n[Velkor]\nfirst=hero/red\n");
    TXvfb x;
    TChildProcess program = x.Start(copy.Binary.string(), {}, VelkorOptions(copy.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    // No scene: whatever the window shows, nothing is drawn on it.
    std::this_thread::sleep_for(300ms);
    Screen = x.Screenshot();
    const std::uint8_t* first = Screen.At(0, 0);
    EXPECT_EQ(CountPixelsNear(Screen, Screen.Whole(), {first[0], first[1], first[2]}),
              kScreenPixels);
    const auto lines = Lines(program.Stderr());
    ASSERT_EQ(lines.size(), 1u) << program.Stderr();
    EXPECT_NE(lines[0].find("Unable to open "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("nowhere/hero/"), std::string::npos) << lines[0];

    // With nothing to draw the program waits for events: far less than a core's time.
    const double cpuBefore = CpuSeconds(program.Pid());
    std::this_thread::sleep_for(2s);
    const double cpu = CpuSeconds(program.Pid()) - cpuBefore;
    EXPECT_LT(cpu, 0.5) << "seconds of CPU in 2 s with nothing to draw";

    x.Focus(*window);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
}
