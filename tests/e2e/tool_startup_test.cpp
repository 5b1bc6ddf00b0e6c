// velkor-tool's commands that draw nothing (info, check, convert, uv, --help, --version) start
// without the display, OpenGL and font libraries, which a script or a file manager calling it
// once a file would otherwise load each time; thumbnail, which draws, still loads them (in
// velkor-tool-render, which velkor-tool runs in its place). What a run loads is what the
// dynamic loader reports with LD_DEBUG=files: every shared library mapped, at start or later
// with dlopen.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Libraries of the display, OpenGL and font stack (a name's start: libGL also stands for
// libGLX and libGLdispatch).
const std::vector<std::string> kDrawingLibraries = {"libGL",      "libEGL",      "libLLVM",
                                                    "libgbm",     "libSDL2",     "libX11",
                                                    "libwayland", "libfreetype", "libfontconfig"};

class ToolStartup : public ::testing::Test {
protected:
    void SetUp() override { VELKOR_REQUIRE_SAMPLE_ROSTER(); }

    // Runs velkor-tool with Args to its end (status 0 expected) and returns the leaves of the
    // shared libraries the loader mapped meanwhile. AsAScriptDoes: without this process's
    // LD_PRELOAD (a sanitized build's tests preload Mesa's driver into every program; see
    // scripts/asan-env).
    std::set<std::string> LibrariesLoaded(const std::vector<std::string>& args,
                                          bool asAScriptDoes) {
        const fs::path log = Dir.Path() / "log";
        fs::create_directories(log);
        TProcessOptions options;
        options.Env = {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (log / "ld").string()}};
        if (asAScriptDoes) options.Unset = {"LD_PRELOAD"};
        TChildProcess tool(kToolBinary, args, options);
        EXPECT_TRUE(tool.Wait(60s));
        EXPECT_EQ(tool.ExitCode(), 0) << tool.Stderr();
        // One file per process: ld.PID. Lines "file=NAME [0];  ...", NAME with or without its
        // folder.
        std::set<std::string> loaded;
        for (const fs::directory_entry& e : fs::directory_iterator(log)) {
            const std::vector<std::uint8_t> bytes = ReadFileBytes(e.path());
            std::istringstream text(std::string(bytes.begin(), bytes.end()));
            for (std::string line; std::getline(text, line);) {
                const std::size_t at = line.find("file=");
                if (at == std::string::npos) continue;
                const std::string name = line.substr(at + 5, line.find_first_of(" ;", at) - at - 5);
                if (!name.empty()) loaded.insert(fs::path(name).filename().string());
            }
        }
        fs::remove_all(log);
        return loaded;
    }

    // The libraries of Loaded that belong to the drawing stack, one a line.
    static std::string DrawingOnes(const std::set<std::string>& loaded) {
        std::string found;
        for (const std::string& name : loaded)
            for (const std::string& start : kDrawingLibraries)
                if (name.rfind(start, 0) == 0) found += name + "\n";
        return found;
    }

    TempDir Dir;
    const std::string Ranger = VELKOR_BINARY_DIR "/players/ranger";
};

TEST_F(ToolStartup, CommandsThatDrawNothingLoadNoDisplayGLOrFontLibrary) {
    const std::string png = (Dir.Path() / "skin.png").string();
    const std::vector<std::vector<std::string>> commands = {
        {"info", Ranger + "/tris.md2"},
        {"info", Ranger + "/ranger.pcx"},
        {"check", "--q2", Ranger},
        {"convert", Ranger + "/ranger.pcx", png},
        {"uv", Ranger, "-o", (Dir.Path() / "layout.png").string()},
        {"--help"},
        {"--version"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        const std::set<std::string> loaded = LibrariesLoaded(args, true);
        EXPECT_EQ(loaded.count("libc.so.6"), 1u) << "the loader reported nothing";
        EXPECT_EQ(DrawingOnes(loaded), "");
    }
    EXPECT_TRUE(fs::is_regular_file(png));
}

// The same watch sees the drawing stack where velkor-tool draws.
TEST_F(ToolStartup, ThumbnailLoadsTheGLStack) {
    const std::string out = (Dir.Path() / "thumbnail.png").string();
    const std::set<std::string> loaded =
        LibrariesLoaded({"thumbnail", "--size", "32", Ranger + "/tris.md2", out}, false);
    EXPECT_EQ(loaded.count("libEGL.so.1"), 1u) << DrawingOnes(loaded);
    EXPECT_GT(fs::file_size(out), 0u);
}

} // namespace
