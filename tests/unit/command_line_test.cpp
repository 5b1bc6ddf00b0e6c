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

TEST(CommandLine, ArgumentsAndWhatTheyAskFor) {
    struct TCase {
        std::vector<std::string> Args;
        TAction Action;
        std::string Config;
        std::vector<std::string> Players;
        bool Compare = false;
    };
    const TCase cases[] = {
        {{}, TAction::Run, "", {}},
        {{"a", "--compare", "b"}, TAction::Run, "", {"a", "b"}, true},
        {{"--", "--compare"}, TAction::Run, "", {"--compare"}},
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
        for (const std::string& a : c.Args)
            trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        const TCommandLine line = ParseCommandLine(c.Args);
        EXPECT_EQ(line.Action, c.Action);
        EXPECT_EQ(line.Action == TAction::Bad, !line.Error.empty()) << line.Error;
        if (c.Action != TAction::Run) continue;
        EXPECT_EQ(line.ConfigFile, c.Config);
        EXPECT_EQ(line.Players, c.Players);
        EXPECT_EQ(line.Compare, c.Compare);
    }
}

TEST(CommandLine, PlayersStandForAFolderASkinOrAModel) {
    TempDir dir;
    const std::vector<std::uint8_t> any = {1};
    for (const char* f : {"hero/tris.md2", "hero/weapon.pcx", "hero/Zeta.pcx", "hero/alpha_i.pcx",
                          "hero/beta.PCX", "hero/alien.md2", "hero/W_Bfg.md2", "bare/tris.md2",
                          "bare/weapon.pcx", "upper/tris.MD2", "upper/skin.pcx"})
        dir.Write(f, any);
    const std::string archive = dir.Write(
        "pack.pk3", MakeZip({{"Players/Hero/Tris.md2", any}, {"Players/Hero/Red.pcx", any}}));
    const std::string root = dir.Path().string();

    struct TCase {
        std::string Player, Folder, Skin, Model;
    };
    const TCase cases[] = {
        // A folder: its first skin in name order, whatever the letter case; icons and the weapon
        // skin are no skins. Its model as the folder spells it.
        {root + "/hero", root + "/hero/", "beta", root + "/hero/tris.md2"},
        {root + "/hero//", root + "/hero/", "beta", root + "/hero/tris.md2"},
        {root + "/hero/tris.md2", root + "/hero/", "beta", root + "/hero/tris.md2"},
        {root + "/upper", root + "/upper/", "skin", root + "/upper/tris.MD2"},
        {root + "/upper/TRIS.md2", root + "/upper/", "skin", root + "/upper/tris.MD2"},
        // A tris.md2 without body skins beside it: its skin is chosen from its header.
        {root + "/bare/tris.md2", root + "/bare/", "", root + "/bare/tris.md2"},
        // Any other model is that model alone, its skin chosen from its header.
        {root + "/hero/alien.md2", root + "/hero/", "", root + "/hero/alien.md2"},
        {root + "/hero/w_bfg.MD2", root + "/hero/", "", root + "/hero/W_Bfg.md2"},
        // A folder and a skin, with or without its extension; the skin need not exist yet.
        {root + "/hero/Zeta", root + "/hero/", "Zeta", root + "/hero/tris.md2"},
        {root + "/hero/Zeta.pcx", root + "/hero/", "Zeta", root + "/hero/tris.md2"},
        {root + "/hero/ghost", root + "/hero/", "ghost", root + "/hero/tris.md2"},
        // Inside an archive, names in any letter case; the archive itself stands for its first
        // model folder.
        {archive + "/players/hero", archive + "/players/hero/", "Red",
         archive + "/players/hero/Tris.md2"},
        {archive + "/players/hero/blue", archive + "/players/hero/", "blue",
         archive + "/players/hero/Tris.md2"},
        {archive, archive + "/Players/Hero/", "Red", archive + "/Players/Hero/Tris.md2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Player);
        const TRosterEntry e = RosterEntryForPlayer(c.Player);
        EXPECT_EQ(e.Folder, c.Folder);
        EXPECT_EQ(e.Skin, c.Skin);
        EXPECT_EQ(e.Model, c.Model);
        EXPECT_EQ(e.BodyModel(), c.Model);
        // A model alone has no weapon; a player keeps its folder's.
        const bool alone = c.Model.find("tris.") == std::string::npos &&
                           c.Model.find("Tris.") == std::string::npos;
        EXPECT_EQ(e.IsLoneModel(), alone);
        EXPECT_EQ(e.WeaponModel(), alone ? "" : c.Folder + "weapon.md2");
    }
}

} // namespace
