// The demo's command line: what each form of arguments asks for, and the roster entry each form
// of PLAYER stands for, loose or inside an archive.
#include "app/command_line.h"
#include "app/roster_file.h"
#include "platform/exceptions.h"
#include "support/archive_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;
using TAction = TCommandLine::TAction;

// Two tables of cases cover the way from arguments to what the demo shows. The first gives
// argument lists to ParseCommandLine and checks the action, the error text, the configuration file
// and the players. The second gives single players to RosterEntryForPlayer, which looks at real
// folders and at a zip archive to split each into a folder and a skin. Players that cannot be
// resolved must raise an exception with the exact message listed.
TEST(CommandLine, ArgumentsAndWhatTheyAskFor) {
    struct TCase {
        std::vector<std::string> Args;
        TAction Action;
        std::string Config;
        std::vector<std::string> Players;
    };
    // Arguments are taken from left to right, and the first that settles the action wins: --help
    // before --bogus gives Help, while -x before --help gives Bad. After "--" everything is a
    // player, even "--config" and "-".
    const TCase cases[] = {
        {{}, TAction::Run, "", {}},
        {{"a/b", "c"}, TAction::Run, "", {"a/b", "c"}},
        {{"--config", "x.ini", "a"}, TAction::Run, "x.ini", {"a"}},
        {{"a", "--config=y.ini"}, TAction::Run, "y.ini", {"a"}},
        {{"--", "--config", "-"}, TAction::Run, "", {"--config", "-"}},
        {{"--help", "--bogus"}, TAction::Help, "", {}},
        {{"a", "-h"}, TAction::Help, "", {"a"}},
        {{"--version"}, TAction::Version, "", {}},
        {{"--bogus"}, TAction::Bad, "", {}},
        {{"-x", "--help"}, TAction::Bad, "", {}},
        {{"--config"}, TAction::Bad, "", {}},
        {{"--config="}, TAction::Bad, "", {}},
    };
    for (const TCase& c : cases) {
        std::string trace;
        // The brackets show where each argument begins and ends in a failure message.
        for (const std::string& a : c.Args)
            trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        const TCommandLine line = ParseCommandLine(c.Args);
        EXPECT_EQ(line.Action, c.Action);
        // An error text must be there for Bad and must be empty for the other actions.
        EXPECT_EQ(line.Action == TAction::Bad, !line.Error.empty()) << line.Error;
        // The configuration file and the players are compared only for Run; in the other rows
        // those columns are not checked.
        if (c.Action != TAction::Run) continue;
        EXPECT_EQ(line.ConfigFile, c.Config);
        EXPECT_EQ(line.Players, c.Players);
    }
}

TEST(CommandLine, PlayersStandForAFolderAndASkin) {
    TempDir dir;
    // One byte is enough content, as these cases turn on names and not on what the files hold.
    const std::vector<std::uint8_t> any = {1};
    for (const char* f : {"hero/tris.md2", "hero/weapon.pcx", "hero/Zeta.pcx", "hero/alpha_i.pcx",
                          "hero/beta.PCX", "bare/tris.md2", "bare/weapon.pcx"})
        dir.Write(f, any);
    const std::string archive = dir.Write(
        "pack.pk3", MakeZip({{"Players/Hero/Tris.md2", any}, {"Players/Hero/Red.pcx", any}}));
    const std::string root = dir.Path().string();

    struct TCase {
        std::string Player, Folder, Skin;
    };
    // In hero the choice falls on beta: alpha_i is an icon and weapon is the weapon's skin, and
    // beta comes before Zeta once case is ignored. In plain byte order Zeta would come first, as
    // capitals sort before small letters. For the archive the folder stays as typed, while a skin
    // found there keeps its stored spelling, Red.
    const TCase cases[] = {
        // A folder: its first skin in name order, whatever the letter case; icons and the weapon
        // skin are no skins.
        {root + "/hero", root + "/hero/", "beta"},
        {root + "/hero//", root + "/hero/", "beta"},
        {root + "/hero/tris.md2", root + "/hero/", "beta"},
        // A folder and a skin, with or without its extension; the skin need not exist yet.
        {root + "/hero/Zeta", root + "/hero/", "Zeta"},
        {root + "/hero/Zeta.pcx", root + "/hero/", "Zeta"},
        {root + "/hero/ghost", root + "/hero/", "ghost"},
        // Inside an archive, names in any letter case.
        {archive + "/players/hero", archive + "/players/hero/", "Red"},
        {archive + "/players/hero/blue", archive + "/players/hero/", "blue"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Player);
        const TRosterEntry e = RosterEntryForPlayer(c.Player);
        EXPECT_EQ(e.Folder, c.Folder);
        EXPECT_EQ(e.Skin, c.Skin);
    }

    // The folder bare has only a model and a weapon skin, so there is nothing to choose. When a
    // skin is named but its folder is not there, the message names the folder without the skin.
    const std::pair<std::string, std::string> refused[] = {
        {root + "/bare", "No skin in " + root + "/bare"},
        {root + "/nowhere/red", "No player folder " + root + "/nowhere"},
        {"nothing-here", "Unable to open nothing-here"},
        {archive + "/players/villain/red", "No player folder " + archive + "/players/villain"},
    };
    for (const auto& [player, message] : refused) {
        SCOPED_TRACE(player);
        try {
            RosterEntryForPlayer(player);
            // Reached only when no exception came; without it an accepted player would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

} // namespace
