// The Debian packages as scripts/make-package makes them from a clean copy of the sources with
// dpkg-buildpackage (the source package, and the binary package of what cmake --install puts
// under /usr), lintian finding neither an error nor a warning in them; the binary package's
// control fields, the files it holds, its copyright file, and its programs run from the tree
// dpkg-deb -x unpacks (the demo on its own Xvfb, with a home of its own). Skipped, with a
// message, without dpkg-buildpackage, debhelper or lintian. It rebuilds the programs from the
// sources, under a minute on two cores.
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

class Package : public TScreenTest {
protected:
    void SetUp() override {
        for (const char* tool : {"dpkg-buildpackage", "dh", "lintian"})
            if (!HaveProgram(tool))
                GTEST_SKIP() << tool << " is absent (scripts/install-deps installs it): no package";
        const TRunResult r = RunToEnd("env",
                                      {"VELKOR_PACKAGE_WORK=" + Work.string(),
                                       VELKOR_SOURCE_DIR "/scripts/make-package", Out.string()},
                                      {}, 280s);
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        Made = r.Out;
        std::string arch = Output("dpkg", {"--print-architecture"});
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
    TempDir Root;
    fs::path Work = Root.Path() / "work", Out = Root.Path() / "out", Tree = Root.Path() / "tree",
             Deb;
    std::string Arch, Made;
};

TEST_F(Package, HoldsBothProgramsTheirDataAndPagesAndRunsUnpacked) {
    EXPECT_EQ(Field("Package"), "velkor");
    EXPECT_EQ(Field("Version"), VELKOR_VERSION);
    EXPECT_EQ(Field("Architecture"), Arch);
    EXPECT_EQ(Field("Section"), "graphics");
    // The packages Depends names, without their versions.
    const std::string depends = Field("Depends");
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
         {"usr/bin/velkor", "usr/bin/velkor-tool", "usr/share/velkor/velkor.ini",
          "usr/share/velkor/players/ranger/tris.md2", "usr/share/velkor/players/ranger/ranger.pcx",
          "usr/share/applications/velkor.desktop",
          "usr/share/icons/hicolor/scalable/apps/velkor.svg",
          "usr/share/thumbnailers/velkor.thumbnailer", "usr/share/mime/packages/velkor-md2.xml",
          "usr/share/metainfo/org.example.velkor.metainfo.xml", "usr/share/man/man6/velkor.6.gz",
          "usr/share/man/man1/velkor-tool.1.gz", "usr/share/doc/velkor/copyright",
          "usr/share/doc/velkor/changelog.gz", "usr/libexec/velkor/velkor-tool-render"})
        EXPECT_TRUE(fs::is_regular_file(Tree / f)) << f;
    EXPECT_FALSE(fs::exists(Tree / "usr/games")) << "a program is still installed as a game";
    const auto text = [&](const char* file) {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(Tree / file);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_NE(text("usr/share/metainfo/org.example.velkor.metainfo.xml")
                  .find("<release version=\"" VELKOR_VERSION "\""),
              std::string::npos)
        << "the AppStream release is not this version";
    const std::string copyright = text("usr/share/doc/velkor/copyright");
    // The machine-readable format's Format line, as the source's debian/copyright states it.
    const std::vector<std::uint8_t> source = ReadFileBytes(VELKOR_SOURCE_DIR "/debian/copyright");
    const std::string format = Lines(std::string(source.begin(), source.end())).at(0) + "\n";
    ASSERT_EQ(format.rfind("Format: ", 0), 0u) << format;
    ASSERT_NE(format.find("/doc/packaging-manuals/copyright-format/1.0/"), std::string::npos)
        << format;
    EXPECT_EQ(copyright.rfind(format, 0), 0u) << "not in the machine-readable format:\n"
                                              << copyright;
    EXPECT_NE(copyright.find("Files: *\nCopyright: 2026 The velkor developers\nLicense: Expat\n"),
              std::string::npos)
        << copyright;
    EXPECT_NE(text("usr/share/applications/velkor.desktop").find("\nIcon=velkor\n"),
              std::string::npos);

    // The source package beside it, without the build folders of the tree it came from.
    EXPECT_TRUE(fs::is_regular_file(Work / ("velkor_" VELKOR_VERSION ".dsc")));
    const std::string sources =
        Output("tar", {"-tf", (Work / ("velkor_" VELKOR_VERSION ".tar.xz")).string()});
    EXPECT_NE(sources.find("velkor-" VELKOR_VERSION "/debian/rules\n"), std::string::npos);
    EXPECT_EQ(sources.find("velkor-" VELKOR_VERSION "/build"), std::string::npos);
    // make-package ran lintian on both and would have failed on an error or a warning.
    EXPECT_NE(Made.find("checking them with lintian"), std::string::npos) << Made;

    const TRunResult check = RunToEnd((Tree / "usr/bin/velkor-tool").string(),
                                      {"check", (Tree / "usr/share/velkor/players").string()});
    EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
    // velkor-tool draws with the package's drawing program (usr/libexec/velkor).
    const fs::path thumbnail = Root.Path() / "thumbnail.png";
    const TRunResult drawn = RunToEnd((Tree / "usr/bin/velkor-tool").string(),
                                      {"thumbnail", "--size", "32",
                                       (Tree / "usr/share/velkor/players/ranger/tris.md2").string(),
                                       thumbnail.string()});
    EXPECT_EQ(drawn.Status, 0) << drawn.Err;
    EXPECT_TRUE(fs::is_regular_file(thumbnail) && fs::file_size(thumbnail) > 0);

    VELKOR_REQUIRE_X_TOOLS();
    const fs::path home = Root.Path() / "home";
    fs::create_directories(home);
    TXvfb x;
    TChildProcess program = x.Start((Tree / "usr/bin/velkor").string(), {}, InstalledOptions(home));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    Screen = WaitForPlayers(x);
    EXPECT_LT(CountPixelsNear(Screen, Screen.Whole(), {0, 0, 128}, 2), kScreenPixels * 98 / 100)
        << "no players; stderr: " << program.Stderr();
    x.Focus(*window);
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape));
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}

} // namespace
