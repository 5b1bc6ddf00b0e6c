// The program as a user starts it: its window on a private X server, Escape to quit, and the
// ways a start can fail (no display, no INI file, a missing model file), with the message box a
// user sees, or the message drawn in the window where no box can be shown.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include "platform/font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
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

// A roster whose one player's files are all missing: its load fails inside FormCreate.
const std::string kMissingPlayerIni = "[Options]\nPath=nowhere/\n[Velkor]\nfirst=hero/red\n";

// The demo run as a user runs it: with message boxes.
TProcessOptions WithMessageBoxes(const fs::path& Dir) {
    TProcessOptions o = VelkorOptions(Dir);
    std::erase_if(o.Env, [](const auto& kv) { return kv.first == "VELKOR_MESSAGE_BOX"; });
    o.Unset.push_back("VELKOR_MESSAGE_BOX");
    return o;
}

// Polls until Ready accepts the visible windows named "Velkor", the program ends or 10 s pass;
// returns the last list seen.
template <class F>
std::vector<unsigned long> WaitForWindows(const TXvfb& X, TChildProcess& Program, F&& Ready) {
    std::vector<unsigned long> windows;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until && Program.Running();
         std::this_thread::sleep_for(50ms)) {
        windows = X.WindowsNamed("Velkor");
        if (Ready(windows)) break;
    }
    return windows;
}

bool IsMainWindow(const TXvfb& X, unsigned long Window) {
    const TWindowGeometry g = X.Geometry(Window);
    return g.X == 0 && g.Y == 0 && g.Width == 640 && g.Height == 480;
}

// Keeps the last screenshot of a failing test in the build folder.
class Startup : public TScreenTest {};

} // namespace

TEST_F(Startup, OpensABorderless640x480WindowAtTheOriginAndEndsOnEscape) {
    VELKOR_REQUIRE_X_TOOLS();
    VELKOR_REQUIRE_SAMPLE_ROSTER();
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
    VELKOR_REQUIRE_SAMPLE_ROSTER();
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

// No INI file, or a velkor.ini that is a FIFO (whose opening would wait for a writer for ever),
// a folder or a (sparse) file too large to read: the program ends at once.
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
        {"a file too large",
         [](const fs::path& ini) {
             std::ofstream(ini) << "[Velkor]\np1=hero/red\n";
             fs::resize_file(ini, std::uintmax_t{1} << 30);
         }},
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

TEST_F(Startup, AMissingModelFileIsReportedAndTheEmptyWindowEndsOnEscapeWithStatus1) {
    VELKOR_REQUIRE_X_TOOLS();
    TScratchProgram copy(kMissingPlayerIni);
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
    EXPECT_NE(lines[0].find("No player folder "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("nowhere/hero"), std::string::npos) << lines[0];

    // With nothing to draw the program waits for events: far less than a core's time.
    const double cpuBefore = CpuSeconds(program.Pid());
    std::this_thread::sleep_for(2s);
    const double cpu = CpuSeconds(program.Pid()) - cpuBefore;
    EXPECT_LT(cpu, 0.5) << "seconds of CPU in 2 s with nothing to draw";

    x.Focus(*window);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 1) << "the start failed";
}

TEST_F(Startup, AMissingModelFileIsShownInABoxThatReturnDismissesAndTheProgramRunsOn) {
    VELKOR_REQUIRE_X_TOOLS();
    TScratchProgram copy(kMissingPlayerIni);
    TXvfb x;
    TChildProcess program = x.Start(copy.Binary.string(), {}, WithMessageBoxes(copy.Dir.Path()));

    // The box comes while the main window is still being created, so it is the one window.
    const std::vector<unsigned long> shown =
        WaitForWindows(x, program, [](const auto& w) { return !w.empty(); });
    ASSERT_EQ(shown.size(), 1u) << "no message box; stderr: " << program.Stderr();
    const unsigned long box = shown[0];
    const TWindowGeometry g = x.Geometry(box);
    EXPECT_LT(g.Width, 640);
    EXPECT_LT(g.Height, 480);
    // Drawn as a dialog: one background colour over most of it, and text and a button that
    // stand out from it.
    const TRect r{g.X, g.Y, g.Width, g.Height};
    const long area = static_cast<long>(g.Width) * g.Height;
    long background = 0, standingOut = 0;
    const auto dialog = [&](const TImage& s) {
        const std::uint8_t* p = s.At(g.X + 2, g.Y + 2);
        const std::array<std::uint8_t, 3> fill{p[0], p[1], p[2]};
        background = CountPixelsNear(s, r, fill, 8);
        standingOut = area - CountPixelsNear(s, r, fill, 64);
        return background > area / 2 && standingOut >= 100;
    };
    Screen = x.WaitForScreen(dialog);
    EXPECT_TRUE(dialog(Screen)) << background << " pixels of its background and " << standingOut
                                << " standing out, in " << g.Width << " x " << g.Height;
    ASSERT_TRUE(program.Running()) << "stderr: " << program.Stderr();
    const auto lines = Lines(program.Stderr());
    ASSERT_EQ(lines.size(), 1u) << program.Stderr();
    EXPECT_NE(lines[0].find("No player folder "), std::string::npos) << lines[0];

    x.Focus(box);
    x.Key({"Return"});
    // The box goes; the main window comes and the program runs on until Escape.
    const std::vector<unsigned long> after = WaitForWindows(x, program, [&](const auto& w) {
        return w.size() == 1 && w[0] != box && IsMainWindow(x, w[0]);
    });
    ASSERT_EQ(after.size(), 1u) << "stderr: " << program.Stderr();
    ASSERT_NE(after[0], box) << "the box is still there";
    EXPECT_TRUE(IsMainWindow(x, after[0]));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program.Running()) << "stderr: " << program.Stderr();
    Screen = x.Screenshot();
    x.Focus(after[0]);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 1) << "the start failed";
    EXPECT_EQ(Lines(program.Stderr()).size(), 1u) << program.Stderr();
}

// SIGTERM or SIGINT while the start's message box is up ends the box and the program, as a
// signal does at any other time.
TEST_F(Startup, ASignalWhileTheBoxIsUpEndsTheProgram) {
    VELKOR_REQUIRE_X_TOOLS();
    TScratchProgram copy(kMissingPlayerIni);
    TXvfb x;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TChildProcess program =
            x.Start(copy.Binary.string(), {}, WithMessageBoxes(copy.Dir.Path()));
        const std::vector<unsigned long> shown =
            WaitForWindows(x, program, [](const auto& w) { return !w.empty(); });
        ASSERT_EQ(shown.size(), 1u) << "no message box; stderr: " << program.Stderr();
        std::this_thread::sleep_for(200ms); // the box's own loop has started
        program.Signal(signal);
        ASSERT_TRUE(program.Wait(5s)) << "still running after the signal";
        EXPECT_EQ(program.ExitCode(), 128 + signal);
        EXPECT_EQ(Lines(program.Stderr()).size(), 1u) << program.Stderr();
        // The box's window goes with it.
        std::vector<unsigned long> left = x.WindowsNamed("Velkor");
        for (int i = 0; i < 40 && !left.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            left = x.WindowsNamed("Velkor");
        }
        EXPECT_TRUE(left.empty()) << "a window stayed";
    }
}

TEST_F(Startup, WhereNoBoxCanBeShownTheMessageIsDrawnInTheWindow) {
    VELKOR_REQUIRE_X_TOOLS();
    TScratchProgram copy(kMissingPlayerIni);
    // What a stock system offers SDL: no X core fonts beyond the server's own (its X11 dialog
    // needs more) and no zenity (PATH leads nowhere).
    TXvfb x(640, 480, {"-fp", "built-ins"});
    TProcessOptions options = WithMessageBoxes(copy.Dir.Path());
    TempDir emptyPath;
    options.Env.emplace_back("PATH", emptyPath.Path().string());
    TChildProcess program = x.Start(copy.Binary.string(), {}, options);
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();

    // A light panel in the window's upper middle, holding the message in black: as wide as the
    // text of the stderr line after the title.
    constexpr std::array<std::uint8_t, 3> kPanel = {240, 240, 240};
    const auto panel = [&](const TImage& s) {
        return CountPixelsNear(s, s.Whole(), kPanel, 2) > 5000;
    };
    Screen = x.WaitForScreen(panel);
    ASSERT_TRUE(panel(Screen)) << "no message panel; stderr: " << program.Stderr();
    EXPECT_EQ(x.WindowsNamed("Velkor"), std::vector<unsigned long>{*window}) << "a second window";
    const auto lines = Lines(program.Stderr());
    ASSERT_EQ(lines.size(), 1u) << program.Stderr();
    const std::string title = "velkor: ";
    ASSERT_EQ(lines[0].rfind(title, 0), 0u) << lines[0];
    const int textWidth = platform::TFontFace::Open(platform::TFontSpec{})
                              ->TextExtent(lines[0].substr(title.size()))
                              .Width;

    // The panel's light body (below its dark caption strip), then the black text inside it.
    int left = Screen.Width, right = -1, top = Screen.Height, bottom = -1;
    for (int y = 0; y < Screen.Height; ++y)
        for (int x0 = 0; x0 < Screen.Width; ++x0)
            if (CountPixelsNear(Screen, {x0, y, 1, 1}, kPanel, 2) == 1) {
                left = std::min(left, x0), right = std::max(right, x0);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    int textLeft = Screen.Width, textRight = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x0 = left; x0 <= right; ++x0)
            if (CountDarkPixels(Screen, {x0, y, 1, 1}, 32) == 1)
                textLeft = std::min(textLeft, x0), textRight = std::max(textRight, x0);
    EXPECT_NEAR((left + right) / 2.0, 320, 1.5) << "the panel is not centred";
    EXPECT_LT(bottom, 240) << "the panel is not in the upper half";
    EXPECT_NEAR(textRight + 1 - textLeft, textWidth, 3) << "the black text is not the message";

    x.Focus(*window);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 1) << "the start failed";
}
