// The Debian package as a user gets it: cpack -G DEB of this build (what cmake --install puts
// under /usr, the binaries stripped), its control fields, the files it holds, its programs run
// from the tree dpkg-deb -x unpacks (the demo on its own Xvfb, with a home of its own), and
// lintian's verdict when lintian is installed. Skipped, with a message, without dpkg-deb.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// 307,200 pixels, the total against which the background's share of the demo's screen is measured.
constexpr long kScreenPixels = 640 * 480;

// Runs Program to its end and returns what it printed on stdout; expects success.
std::string Output(const std::string& program, const std::vector<std::string>& args) {
    const TRunResult r = RunToEnd(program, args);
    EXPECT_EQ(r.Status, 0) << program << ": " << r.Err;
    return r.Out;
}

// SetUp builds the package and unpacks it under a temporary root, so nothing is installed on the
// machine. Its ASSERTs are fatal, and a fatal failure in SetUp keeps the test body from running
// against a missing tree.
class Package : public TScreenTest {
protected:
    void SetUp() override {
        if (!HaveProgram("dpkg-deb"))
            GTEST_SKIP() << "dpkg-deb is absent (scripts/install-deps installs it): no package";
        VELKOR_REQUIRE_SAMPLE_ROSTER();
        // Takes the cpack next to the cmake named by VELKOR_CMAKE_COMMAND, not whichever one PATH
        // would find.
        const std::string cpack = (fs::path(VELKOR_CMAKE_COMMAND).parent_path() / "cpack").string();
        const TRunResult r = RunToEnd(
            cpack, {"--config", VELKOR_BINARY_DIR "/CPackConfig.cmake", "-B", Out.string()});
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        std::string arch = Output("dpkg", {"--print-architecture"});
        // Cuts the trailing newline, which would otherwise end up in the file name. For "amd64\n"
        // the last other character is at 4, so erasing starts at 5. On empty output npos + 1 wraps
        // to 0 and the string stays empty.
        arch.erase(arch.find_last_not_of('\n') + 1);
        Arch = arch;
        Deb = Out / ("velkor_" VELKOR_VERSION "_" + Arch + ".deb");
        ASSERT_TRUE(fs::is_regular_file(Deb)) << Deb << " was not made: " << r.Out;
        Output("dpkg-deb", {"-x", Deb.string(), Tree.string()});
    }
    std::string Field(const std::string& name) {
        std::string value = Output("dpkg-deb", {"-f", Deb.string(), name});
        value.erase(value.find_last_not_of('\n') + 1);
        return value;
    }
    // Root must stay declared before Out and Tree: members are initialised in the order of
    // declaration, and both paths are built from it.
    TempDir Root;
    fs::path Out = Root.Path() / "out", Tree = Root.Path() / "tree", Deb;
    std::string Arch;
};

TEST_F(Package, HoldsBothProgramsTheirDataAndPagesAndRunsUnpacked) {
    EXPECT_EQ(Field("Package"), "velkor");
    EXPECT_EQ(Field("Version"), VELKOR_VERSION);
    EXPECT_EQ(Field("Architecture"), Arch);
    // The packages Depends names, without their versions.
    const std::string depends = Field("Depends");
    // Each comma-separated item loses its leading spaces and is cut at the next space: " libgl1
    // (>= 1)" becomes "libgl1". An item without a version has no space left and is kept whole. Of
    // alternatives written "a | b" only the first is taken.
    std::set<std::string> names;
    std::stringstream items(depends);
    for (std::string item; std::getline(items, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        names.insert(item.substr(0, item.find(' ')));
    }
    for (const char* lib : {"libc6", "libsdl2-2.0-0", "libpng16-16", "libzip4", "libfreetype6",
                            "libgl1", "libegl1", "fonts-liberation2"})
        EXPECT_EQ(names.count(lib), 1u) << lib << " is not in Depends: " << depends;

    for (const char* f :
         {"usr/games/velkor", "usr/bin/velkor-tool", "usr/share/velkor/velkor.ini",
          "usr/share/velkor/players/ranger/tris.md2", "usr/share/velkor/players/ranger/ranger.pcx",
          "usr/share/applications/velkor.desktop", "usr/share/thumbnailers/velkor.thumbnailer",
          "usr/share/mime/packages/velkor-md2.xml",
          "usr/share/metainfo/org.example.velkor.metainfo.xml", "usr/share/man/man6/velkor.6.gz",
          "usr/share/man/man1/velkor-tool.1.gz", "usr/share/doc/velkor/copyright",
          "usr/share/doc/velkor/changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(Tree / f)) << f;
    const std::vector<std::uint8_t> metainfo =
        ReadFileBytes(Tree / "usr/share/metainfo/org.example.velkor.metainfo.xml");
    // The closing quote is part of the text searched for, so a longer version that merely starts
    // with this one doesn't match.
    EXPECT_NE(std::string(metainfo.begin(), metainfo.end())
                  .find("<release version=\"" VELKOR_VERSION "\""),
              std::string::npos)
        << "the AppStream release is not this version";

    // The unpacked tool checks the unpacked players, so both come from the package rather than the
    // build tree.
    const TRunResult check = RunToEnd((Tree / "usr/bin/velkor-tool").string(),
                                      {"check", (Tree / "usr/share/velkor/players").string()});
    EXPECT_EQ(check.Status, 0) << check.Out << check.Err;

    if (HaveProgram("lintian")) {
        // Only lintian's errors make it fail; its warnings do not.
        const TRunResult lintian = RunToEnd("lintian", {"--fail-on", "error", Deb.string()});
        EXPECT_EQ(lintian.Status, 0) << lintian.Out << lintian.Err;
    } else {
        std::cout << "lintian is not installed: the package is not linted\n";
    }

    // Asked for only now, so the checks above have run before X tools are needed.
    VELKOR_REQUIRE_X_TOOLS();
    const fs::path home = Root.Path() / "home";
    fs::create_directories(home);
    // Declared before the program, so the display is destroyed after it.
    TXvfb x;
    TChildProcess program =
        x.Start((Tree / "usr/games/velkor").string(), {}, InstalledOptions(home));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    Screen = WaitForPlayers(x);
    // An empty scene would be nearly all background blue. At least 2% must be something else: the
    // count has to be below 307,200 * 98 / 100 = 301,056. Multiplying first keeps the integer
    // division from giving 0.
    EXPECT_LT(CountPixelsNear(Screen, Screen.Whole(), {0, 0, 128}, 2), kScreenPixels * 98 / 100)
        << "no players; stderr: " << program.Stderr();
    // Key presses go to the focused window, so the focus is set before Escape is sent.
    x.Focus(*window);
    x.Key({"Escape"});
    // Stops the test if the program is still running, as the exit code below has a meaning only
    // once it has ended.
    ASSERT_TRUE(program.Wait(kEndAfterEscape));
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}

} // namespace
