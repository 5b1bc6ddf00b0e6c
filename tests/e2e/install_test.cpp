// The program installed with cmake --install into a temporary prefix and run from there, as a
// user of the installation meets it: started from a folder it cannot write to, with a home of
// its own and no roster beside it, it finds the installation's default roster and sample
// players (and velkor-tool draws); F12 then saves into the XDG pictures folder and prints where; a
// roster in $XDG_CONFIG_HOME takes the place of the default, its relative Path below its own
// folder. An install from a build that made only the demo (what scripts/run-demo builds) installs
// nothing.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr long kScreenPixels = 640 * 480;
constexpr std::array<std::uint8_t, 3> kFogBlue = {0, 0, 128};

class Install : public TScreenTest {
protected:
    void SetUp() override {
        if (!fs::exists(VELKOR_BINARY_DIR "/velkor.ini"))
            GTEST_SKIP()
                << "build/velkor.ini is absent: the build writes it with the sample players";
        const TRunResult r = RunToEnd(
            VELKOR_CMAKE_COMMAND, {"--install", VELKOR_BINARY_DIR, "--prefix", Prefix.string()});
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    }
    TProcessOptions Options() const { return InstalledOptions(Home); }
    TempDir Root;
    fs::path Prefix = Root.Path() / "prefix";
    fs::path Home = Root.Path() / "home";
    fs::path Velkor = Prefix / "bin" / "velkor";
};

TEST_F(Install, InstalledFilesRunFromThePrefixAndSavePicturesInTheXdgFolder) {
    for (const char* f :
         {"bin/velkor", "bin/velkor-tool", "share/velkor/velkor.ini",
          "share/velkor/players/ranger/tris.md2", "share/applications/velkor.desktop",
          "share/icons/hicolor/scalable/apps/velkor.svg", "share/thumbnailers/velkor.thumbnailer",
          "share/mime/packages/velkor-md2.xml", "share/man/man6/velkor.6.gz",
          "share/man/man1/velkor-tool.1.gz", "share/metainfo/org.example.velkor.metainfo.xml",
          "libexec/velkor/velkor-tool-render"})
        EXPECT_TRUE(fs::is_regular_file(Prefix / f)) << f;
    // The installed velkor-tool draws with the drawing program installed with it.
    const fs::path thumbnail = Root.Path() / "thumbnail.png";
    const TRunResult drawn =
        RunToEnd((Prefix / "bin/velkor-tool").string(),
                 {"thumbnail", "--size", "32",
                  (Prefix / "share/velkor/players/ranger/tris.md2").string(), thumbnail.string()});
    EXPECT_EQ(drawn.Status, 0) << drawn.Err;
    EXPECT_TRUE(fs::is_regular_file(thumbnail) && fs::file_size(thumbnail) > 0);
    VELKOR_REQUIRE_X_TOOLS();
    fs::create_directories(Home);

    TXvfb x;
    TChildProcess program = x.Start(Velkor.string(), {}, Options());
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    Screen = WaitForPlayers(x);
    EXPECT_LT(CountPixelsNear(Screen, Screen.Whole(), kFogBlue, 2), kScreenPixels * 98 / 100)
        << "no players; stderr: " << program.Stderr();

    x.Focus(*window);
    x.Key({"F12"});
    const fs::path picture = Home / "Pictures" / "velkor-0001.png";
    for (int i = 0; i < 50 && program.Stdout().empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(program.Stdout(), picture.string() + "\n");
    EXPECT_GT(fs::file_size(picture), 1000u);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}

TEST_F(Install, ARosterInTheUsersConfigFolderComesFirstWithItsPathBelowIt) {
    VELKOR_REQUIRE_X_TOOLS();
    const fs::path config = Home / ".config" / "velkor";
    fs::create_directories(config);
    {
        std::ofstream ini(config / "velkor.ini");
        ini << "[Options]\nFullscreen=0\nPath=models/\n[Velkor]\np1=hero/red\n";
    }
    TXvfb x;
    TChildProcess program = x.Start(Velkor.string(), {}, Options());
    ASSERT_TRUE(x.FindWindow("^Velkor$", 10s).has_value()) << program.Stderr();
    for (int i = 0; i < 50 && program.Stderr().empty(); ++i)
        std::this_thread::sleep_for(100ms);
    // The player is looked for below the user's roster, not in the installation.
    EXPECT_NE(program.Stderr().find("No player folder " + (config / "models" / "hero").string()),
              std::string::npos)
        << program.Stderr();
    program.Signal(SIGTERM);
    program.Wait(10s);
}

// A build folder of its own, configured but holding only what scripts/run-demo builds (the demo,
// the sample players and their roster, copied from this build): the install names what is
// missing and how to build it, and leaves the prefix untouched.
TEST(InstallOfAPartialBuild, InstallsNothingAndNamesWhatIsMissing) {
    if (!fs::exists(VELKOR_BINARY_DIR "/velkor.ini"))
        GTEST_SKIP() << "build/velkor.ini is absent: the build writes it with the sample players";
    TempDir root;
    const fs::path build = root.Path() / "build", prefix = root.Path() / "prefix";
    const TRunResult configure =
        RunToEnd(VELKOR_CMAKE_COMMAND, {"-S", VELKOR_SOURCE_DIR, "-B", build.string(), "-G",
                                        "Ninja", "-DVELKOR_TESTS=OFF", "-DVELKOR_BENCH=OFF"});
    ASSERT_EQ(configure.Status, 0) << configure.Out << configure.Err;
    fs::copy_file(VELKOR_BINARY_DIR "/velkor", build / "velkor");
    fs::copy_file(VELKOR_BINARY_DIR "/velkor.ini", build / "velkor.ini");
    fs::copy(VELKOR_BINARY_DIR "/players", build / "players", fs::copy_options::recursive);

    const TRunResult install =
        RunToEnd(VELKOR_CMAKE_COMMAND, {"--install", build.string(), "--prefix", prefix.string()});
    EXPECT_NE(install.Status, 0);
    EXPECT_NE(install.Err.find("Nothing installed: the build has not made"), std::string::npos)
        << install.Err;
    EXPECT_NE(install.Err.find((build / "velkor-tool").string()), std::string::npos) << install.Err;
    EXPECT_NE(install.Err.find("cmake --build " + build.string()), std::string::npos)
        << install.Err;
    EXPECT_FALSE(fs::exists(prefix)) << "the install copied files before it stopped";
}

} // namespace
