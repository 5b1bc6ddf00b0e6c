// The demo as the end-to-end tests run it: where the build put it, how it is started, and a
// private copy of it whose INI file (and screenshots) belong to the test.
#pragma once

#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline const std::string kVelkorBinary = VELKOR_BINARY_DIR "/velkor";
inline const std::string kToolBinary = VELKOR_BINARY_DIR "/velkor-tool";

// Runs velkor-tool render with Args into Dir/Name, expecting status 0 and nothing on stderr;
// returns the picture's path.
inline std::string RenderWithTool(const std::filesystem::path& Dir, const std::string& Name,
                                  std::vector<std::string> Args) {
    const std::string out = (Dir / Name).string();
    Args.insert(Args.begin(), "render");
    Args.insert(Args.end(), {"-o", out});
    const TRunResult r = RunToEnd(kToolBinary, Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    return out;
}

// Whether this build runs under AddressSanitizer, whose leak check at exit alone takes most of a
// second.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// How long the demo may take to end after Escape, in every end-to-end test: two seconds, or
// five in a sanitized build (whose leak check at the end alone takes most of a second).
inline constexpr std::chrono::seconds kEndAfterEscape(kSanitized ? 5 : 2);

// Skips the calling test when the build has not written its sample roster (build/velkor.ini).
#define VELKOR_REQUIRE_SAMPLE_ROSTER()                                                             \
    do {                                                                                           \
        if (!std::filesystem::exists(VELKOR_BINARY_DIR "/velkor.ini"))                             \
            GTEST_SKIP()                                                                           \
                << "build/velkor.ini is absent: the build writes it with the sample players";      \
    } while (0)

// Running the demo in Dir: message boxes off (the stderr line stays), and the real X driver
// whatever the caller's shell says.
inline TProcessOptions VelkorOptions(const std::filesystem::path& Dir) {
    TProcessOptions o;
    o.Env = {{"VELKOR_MESSAGE_BOX", "0"}};
    o.Unset = {"SDL_VIDEODRIVER"};
    o.WorkingDir = Dir;
    return o;
}

// An installed (cmake --install) or unpacked (dpkg-deb -x) program run as a user of the
// installation meets it: started in the unwritable /proc, with Home as $HOME and as the only
// system configuration folder (so no roster of this machine's /etc/xdg is read).
inline TProcessOptions InstalledOptions(const std::filesystem::path& Home) {
    TProcessOptions o = VelkorOptions("/proc");
    o.Env.insert(o.Env.end(), {{"HOME", Home.string()}, {"XDG_CONFIG_DIRS", Home.string()}});
    o.Unset.push_back("XDG_CONFIG_HOME");
    return o;
}

// The screen once the demo's scene shows its players: the fog's blue over more than half of the
// 640 x 480 screen, but not all of it (the last screen when that does not come in time).
inline TImage WaitForPlayers(const TXvfb& X) {
    constexpr long screen = 640 * 480;
    const auto fog = [](const TImage& s) { return CountPixelsNear(s, s.Whole(), {0, 0, 128}, 2); };
    return X.WaitForScreen(
        [&](const TImage& s) { return fog(s) > screen / 2 && fog(s) < screen * 98 / 100; });
}

// A copy of the demo in a scratch folder, with Ini as its velkor.ini when given; the program
// reads the INI beside itself, so the roster is the test's own.
struct TScratchProgram {
    TempDir Dir;
    std::filesystem::path Binary = Dir.Path() / "velkor";
    explicit TScratchProgram(const std::string& Ini = {}) {
        std::filesystem::copy_file(kVelkorBinary, Binary);
        if (!Ini.empty()) Dir.Write("velkor.ini", Ini);
    }
};

} // namespace testing_support
