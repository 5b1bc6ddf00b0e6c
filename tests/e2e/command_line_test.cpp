// The programs' command lines as a user types them: --help, --version and a bad argument for
// velkor and velkor-tool alike, and players named on the command line, loose and inside archives
// the test writes, shown by the demo in place of its roster's entries.
#include "support/archive_writer.h"
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kTool = VELKOR_BINARY_DIR "/velkor-tool";
constexpr long kScreenPixels = 640 * 480;
constexpr std::array<std::uint8_t, 3> kFogBlue = {0, 0, 128};

class CommandLine : public TScreenTest {
protected:
    // Runs the demo in Dir with Args until its scene shows, then ends it with Escape; the scene
    // must have been drawn over the background, and stderr must hold Err alone.
    void ExpectTheSceneShows(const fs::path& binary, const fs::path& dir,
                             const std::vector<std::string>& args, const std::string& err = "") {
        TXvfb x;
        TChildProcess program = x.Start(binary.string(), args, VelkorOptions(dir));
        const auto window = x.FindWindow("^Velkor$", 10s);
        ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
        const auto fog = [](const TImage& s) { return CountPixelsNear(s, s.Whole(), kFogBlue, 2); };
        Screen = x.WaitForScreen([&](const TImage& s) {
            return fog(s) > kScreenPixels / 2 && fog(s) < kScreenPixels * 98 / 100;
        });
        EXPECT_GT(fog(Screen), kScreenPixels / 2) << "no scene; stderr: " << program.Stderr();
        EXPECT_LT(fog(Screen), kScreenPixels * 98 / 100) << "no players drawn";
        x.Focus(*window);
        x.Key({"Escape"});
        ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_EQ(program.Stderr(), err);
    }
};

// Every line on stderr starts with the program's name; a bad command line names what is wrong;
// a body skin that is by its name the weapon's skin or an icon gets a note.
TEST_F(CommandLine, HelpAndVersionGoToStdoutABadArgumentToStderrWithStatus2) {
    const std::string ranger = VELKOR_BINARY_DIR "/players/ranger";
    TempDir out;
    const std::string png = (out.Path() / "out.png").string();
    struct TCase {
        std::string Program;
        std::vector<std::string> Args;
        int Status;
        std::string Out, Err; // beginnings of stdout and stderr
    };
    const TCase cases[] = {
        {kVelkorBinary, {"--help"}, 0, "usage: velkor [--config FILE] [--compare] [PLAYER ...]\n", ""},
        {kVelkorBinary, {"--version"}, 0, "velkor 1.", ""},
        {kVelkorBinary,
         {"--frobnicate"},
         2,
         "",
         "velkor: unknown option --frobnicate\nusage: velkor"},
        {kVelkorBinary, {"--config"}, 2, "", "velkor: --config needs a file\nusage: velkor"},
        {kTool, {"--help"}, 0, "usage: velkor-tool info FILE\n", ""},
        {kTool, {"--version"}, 0, "velkor-tool 1.", ""},
        {kTool,
         {"--frobnicate"},
         2,
         "",
         "velkor-tool: unknown option --frobnicate\nusage: velkor-tool"},
        {kTool, {}, 2, "", "velkor-tool: no command\nusage: velkor-tool"},
        {kTool, {"bogus", "x"}, 2, "", "velkor-tool: unknown command bogus\nusage: velkor-tool"},
        {kTool,
         {"check", "--frobnicate", "x"},
         2,
         "",
         "velkor-tool: unknown option --frobnicate\nusage: velkor-tool"},
        {kTool,
         {"convert", "-f", "a", "b"},
         2,
         "",
         "velkor-tool: unknown option -f\nusage: velkor-tool"},
        {kTool,
         {"render", ranger, "--frobnicate"},
         2,
         "",
         "velkor-tool: render: unknown option --frobnicate\nusage: velkor-tool render"},
        {kTool,
         {"info", ranger + "/missing.pcx"},
         1,
         "",
         "velkor-tool: Unable to open " + ranger + "/missing.pcx\n"},
        {kTool,
         {"render", ranger, "--skin", "weapon", "-o", png},
         0,
         png + "\n",
         "velkor-tool: note: " + ranger + "/weapon.pcx is the weapon's skin, not a body skin\n"},
        {kTool,
         {"render", ranger + "/ranger_i.pcx", "-o", png},
         0,
         png + "\n",
         "velkor-tool: note: " + ranger + "/ranger_i.pcx is a skin's icon, not a body skin\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Program + " " + (c.Args.empty() ? "" : c.Args[0]));
        // No display: none of these needs one.
        TProcessOptions o;
        o.Unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        TChildProcess program(c.Program, c.Args, o);
        ASSERT_TRUE(program.Wait(10s));
        EXPECT_EQ(program.ExitCode(), c.Status);
        EXPECT_EQ(program.Stdout().substr(0, c.Out.size()), c.Out);
        if (c.Out.empty()) {
            EXPECT_EQ(program.Stdout(), "");
        }
        EXPECT_EQ(program.Stderr().substr(0, c.Err.size()), c.Err);
        if (c.Err.empty()) {
            EXPECT_EQ(program.Stderr(), "");
        }
    }
}

// The roster file names a player that does not exist: the command line's players replace it.
// One is a loose folder, one a folder inside a .pk3 (its first skin), one a skin inside a .pak;
// a second run reads its players through another roster file whose Path leads into the .pak.
// The players are real ones, or else the build's sample players.
TEST_F(CommandLine, PlayersFromTheCommandLineAndFromArchivesShowInTheDemo) {
    VELKOR_REQUIRE_X_TOOLS();
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    struct TChoice {
        std::string Loose, InPk3;     // folders
        std::string InPak, AlsoInPak; // folder/skin
    };
    const TChoice c = players.Real
                          ? TChoice{"fulimo", "barny", "vicar/vernon", "zarlag/zlwred"}
                          : TChoice{"nomad", "ranger", "vanguard/vanguard", "warden/warden"};
    const auto folder = [](const std::string& entry) { return entry.substr(0, entry.find('/')); };
    std::cout << "with " << players.What() << " of " << players.Dir.string() << std::endl;
    TScratchProgram copy("[Options]\nFullscreen=0\nPath=nowhere/\n[Velkor]\np1=hero/red\n");
    TArchiveFiles pk3 = FolderFiles(players.Dir / c.InPk3, "players/" + c.InPk3 + "/");
    TArchiveFiles pak =
        FolderFiles(players.Dir / folder(c.InPak), "players/" + folder(c.InPak) + "/");
    for (auto& f :
         FolderFiles(players.Dir / folder(c.AlsoInPak), "players/" + folder(c.AlsoInPak) + "/"))
        pak.push_back(std::move(f));
    copy.Dir.Write(c.InPk3 + ".pk3", MakeZip(pk3));
    copy.Dir.Write("pak0.pak", MakePak(pak));

    {
        SCOPED_TRACE("command line");
        ExpectTheSceneShows(copy.Binary, copy.Dir.Path(),
                            {(players.Dir / c.Loose).string(), c.InPk3 + ".pk3/players/" + c.InPk3,
                             "pak0.pak/players/" + c.InPak});
    }
    {
        SCOPED_TRACE("--config");
        copy.Dir.Write("other/roster.ini",
                       "[Options]\nFullscreen=0\nPath=" + (copy.Dir.Path() / "pak0.pak").string() +
                           "/Players/\n[Velkor]\np1=" + c.InPak + "\np2=" + c.AlsoInPak + "\n");
        ExpectTheSceneShows(copy.Binary, copy.Dir.Path(), {"--config", "other/roster.ini"});
    }
}

// The weapon's skin named as a body skin loads, with a note saying what it is.
TEST_F(CommandLine, AWeaponSkinAsABodySkinGetsANote) {
    VELKOR_REQUIRE_X_TOOLS();
    const std::string ranger = VELKOR_BINARY_DIR "/players/ranger";
    TScratchProgram copy("[Options]\nFullscreen=0\n");
    ExpectTheSceneShows(copy.Binary, copy.Dir.Path(), {ranger + "/weapon.pcx"},
                        "velkor: note: " + ranger +
                            "/weapon.pcx is the weapon's skin, not a body skin\n");
}

} // namespace
