// The demo as the end-to-end tests run it: where the build put it, how it is started, and a
// private copy of it whose INI file (and screenshots) belong to the test.
#pragma once

#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace testing_support {

inline const std::string kVelkorBinary = VELKOR_BINARY_DIR "/velkor";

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
