// End-to-end test harness: a private X server, programs run against it, the X tools that find
// windows and send input, and screenshots of the whole screen as RGB images.
//
// Contract:
// - TChildProcess starts a program directly (posix_spawn, no shell: arguments are passed as they
//   are) with a chosen environment and working folder; its stdout and stderr go to temporary
//   files removed with the object (or to files the caller names, which are kept). Wait() bounds
//   every wait; a child still running when the object is destroyed is killed (SIGKILL) and reaped.
// - TXvfb starts `Xvfb -displayfd` on a screen of the given size; the server picks a free display
//   number, so servers of tests running in parallel never clash. The server is stopped on
//   destruction. Every tool it runs (xdotool, xwd) gets its DISPLAY and a timeout; a tool that
//   fails or times out raises std::runtime_error with its stderr.
// - Input goes through XTEST (xdotool) to the window holding the keyboard focus: call Focus()
//   first. There is no window manager, so windowactivate and _NET_ACTIVE_WINDOW do not exist;
//   `windowfocus --sync` (XSetInputFocus) does.
// - TImage is 8-bit RGB, rows top to bottom, x to the right, as a person sees the screen.
// One thread: objects of this unit are not shared between threads.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

// True when an executable of this name is on PATH.
bool HaveProgram(const std::string& name);

// Skips the calling test with a clear message unless Xvfb, xdotool, xwd and the extra programs
// named (string literals) are installed.
#define VELKOR_REQUIRE_X_TOOLS(...)                                                                \
    do {                                                                                           \
        for (const char* tool : {"Xvfb", "xdotool", "xwd" __VA_OPT__(, ) __VA_ARGS__})             \
            if (!testing_support::HaveProgram(tool))                                               \
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";    \
    } while (0)

struct TProcessOptions {
    // Variables set (or replaced) on top of this process's environment.
    std::vector<std::pair<std::string, std::string>> Env;
    // Variables removed from the inherited environment.
    std::vector<std::string> Unset;
    // Working folder of the child; empty: this process's own.
    std::filesystem::path WorkingDir;
    // Where stdout / stderr go; empty: a temporary file removed with the process object.
    std::filesystem::path StdoutFile, StderrFile;
    // What the child reads on stdin; empty: /dev/null.
    std::filesystem::path StdinFile;
};

class TChildProcess {
public:
    // Starts Program (a path, or a name looked up on PATH) with Args (argv[1...]).
    // Throws std::runtime_error when it cannot be started.
    TChildProcess(const std::string& Program, const std::vector<std::string>& Args,
                  const TProcessOptions& Options = {});
    ~TChildProcess();
    TChildProcess(TChildProcess&& Other) noexcept;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return Child; }
    // Waits at most Timeout for the end; true once the child has ended.
    bool Wait(std::chrono::milliseconds Timeout);
    bool Running();
    void Signal(int Sig);
    // After the end: the exit status, or -1 when a signal ended it (see TermSignal).
    int ExitCode() const { return Code; }
    int TermSignal() const { return KilledBy; }
    // What the child has written so far.
    std::string Stdout() const;
    std::string Stderr() const;

private:
    bool Reap(bool Block);
    pid_t Child = -1;
    bool Ended = false;
    int Code = -1, KilledBy = 0;
    std::filesystem::path OutPath, ErrPath;
    bool OwnOut = false, OwnErr = false;
};

// What a program run to its end left: exit status (-1 when a signal ended it or it did not end
// within the timeout, and was killed) and its output.
struct TRunResult {
    int Status = -1;
    std::string Out, Err;
};
// Runs Program with Args (no shell) in WorkingDir (empty: this process's own) to its end.
TRunResult RunToEnd(const std::string& Program, const std::vector<std::string>& Args,
                    const std::filesystem::path& WorkingDir = {},
                    std::chrono::milliseconds Timeout = 120s);

struct TRect {
    int X = 0, Y = 0, W = 0, H = 0;
};

struct TColour {
    double R = 0, G = 0, B = 0;
};

struct TImage {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb; // Width * Height * 3 bytes

    const std::uint8_t* At(int x, int y) const {
        return Rgb.data() + (static_cast<std::size_t>(y) * Width + x) * 3;
    }
    TRect Whole() const { return {0, 0, Width, Height}; }
};

// Decodes an XWD dump (as written by `xwd`) of a TrueColor visual. Throws std::runtime_error on
// a truncated or unsupported dump.
TImage DecodeXwd(const std::string& Bytes);

// Pixels of R (clipped to both images) where some channel differs by more than Tolerance.
long CountDifferentPixels(const TImage& A, const TImage& B, TRect R, int Tolerance = 0);
// Mean colour of the pixels of R (clipped to the image); all zero for an empty rectangle.
TColour MeanColour(const TImage& Image, TRect R);
// Pixels of R (clipped) whose channels are all at most Threshold.
long CountDarkPixels(const TImage& Image, TRect R, int Threshold = 0);
// Pixels of R (clipped) whose channels are each within Tolerance of Rgb.
long CountPixelsNear(const TImage& Image, TRect R, const std::array<std::uint8_t, 3>& Rgb,
                     int Tolerance = 0);
// Writes a binary PPM; a name ending in ".png" is converted with ImageMagick when present (else
// the PPM is written beside it). Returns the file actually written.
std::filesystem::path SaveImage(const TImage& Image, const std::filesystem::path& Path);

// Saves the image as <build>/e2e-artifacts/<Name>.png (or .ppm) for a person to look at, and
// returns where it went. Tests call it when they fail, so the screen can be inspected.
std::filesystem::path SaveArtifact(const TImage& Image, const std::string& Name);

// A test fixture whose TearDown keeps Screen, the test's last screenshot, in the build folder
// (SaveArtifact, named after the test) when the test failed.
class TScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure() && Screen.Width > 0)
            std::cout << "screen saved as " << SaveArtifact(Screen, TestName()).string() << "\n";
    }
    static std::string TestName() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    TImage Screen;
};

struct TWindowGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

class TXvfb {
public:
    // Starts the server, with ServerArgs added to its command line (e.g. {"-fp", "built-ins"}:
    // no font but the server's own); throws std::runtime_error when it does not come up
    // within 10 s.
    explicit TXvfb(int Width = 640, int Height = 480,
                   const std::vector<std::string>& ServerArgs = {});
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    // ":N"
    const std::string& Display() const { return DisplayName; }

    // Starts a program on this display (its DISPLAY replaces any in Options.Env).
    TChildProcess Start(const std::string& Program, const std::vector<std::string>& Args,
                        TProcessOptions Options = {}) const;
    // Runs an X tool to its end and returns its stdout; throws when it fails or times out.
    std::string Tool(const std::string& Program, const std::vector<std::string>& Args,
                     std::chrono::milliseconds Timeout = 5s) const;

    // The first visible window whose name matches the regular expression NamePattern, polled
    // until Timeout; nullopt when none appeared.
    std::optional<unsigned long> FindWindow(const std::string& NamePattern,
                                            std::chrono::milliseconds Timeout = 5s) const;
    // Every visible window whose name is exactly Name, as `xdotool getwindowname` decodes it.
    // `xdotool search --name` matches only names stored in a few encodings, and misses windows
    // that store theirs in the locale's own (SDL's X11 message box in a UTF-8 locale).
    std::vector<unsigned long> WindowsNamed(const std::string& Name) const;
    TWindowGeometry Geometry(unsigned long Window) const;
    // Gives the window the keyboard focus and waits until it has it.
    void Focus(unsigned long Window) const;

    // X key names (keysyms) as xdotool knows them: "Escape", "Up", "Prior", "BackSpace", "a".
    void Key(const std::vector<std::string>& Keys) const;
    void KeyDown(const std::string& Key) const;
    void KeyUp(const std::string& Key) const;
    // Types the text character by character.
    void Type(const std::string& Text) const;
    // Presses Button at (X0, Y0), moves to (X1, Y1) in Steps moves, releases it.
    void Drag(int X0, int Y0, int X1, int Y1, int Button = 1, int Steps = 8) const;

    TImage Screenshot() const;
    // Takes screenshots until Ready accepts one or Timeout has passed; returns the last one.
    TImage WaitForScreen(const std::function<bool(const TImage&)>& Ready,
                         std::chrono::milliseconds Timeout = 5s) const;

private:
    std::optional<TChildProcess> Server;
    std::string DisplayName;
};

// A test fixture that keeps every screenshot it takes (Shot) and saves them all, named after
// the test and the shot, when the test failed.
class TShotsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!HasFailure()) return;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const auto& [name, image] : Shots)
            std::cout << "screen saved as " << SaveArtifact(image, test + "-" + name).string()
                      << "\n";
    }
    TImage Shot(const TXvfb& X, const std::string& Name) {
        Shots.emplace_back(Name, X.Screenshot());
        return Shots.back().second;
    }
    std::vector<std::pair<std::string, TImage>> Shots;
};

} // namespace testing_support
