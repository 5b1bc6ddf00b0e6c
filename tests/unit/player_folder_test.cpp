// What a player folder holds, by name: the body skins in name order without the icons and the
// weapon skin, the visible weapons (weapon.md2 first, then w_*.md2 in name order) and the skin
// a weapon's header names, loose or inside an archive, in any letter case.
#include "models/player_folder.h"

#include "platform/exceptions.h"
#include "support/archive_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;
using TNames = std::vector<std::string>;

// A folder of empty-named files (their contents do not matter here).
const TNames kFiles = {"tris.md2",    "weapon.MD2", "w_Rail.md2", "W_bfg.md2",  "w_.md2x",
                       "w_hyper.MD2", "weapon.pcx", "Zed.pcx",    "red.pcx",    "red_i.pcx",
                       "blue.PCX",    "w_rail.pcx", "readme.txt", "w_dir.md2/x"};

std::string Made(const TempDir& dir, const std::string& folder) {
    for (const std::string& f : kFiles)
        dir.Write(folder + "/" + f, "x");
    return (dir.Path() / folder).string() + "/";
}

TEST(PlayerFolder, SkinsAndWeaponsInNameOrderLooseAndInsideArchives) {
    TempDir dir;
    testing_support::TArchiveFiles stored;
    for (const std::string& f : kFiles)
        stored.emplace_back("players/hero/" + f, std::vector<std::uint8_t>{'x'});
    const std::string zip = dir.Write("pak1.zip", testing_support::MakeZip(stored));
    for (const std::string& folder : {Made(dir, "hero"), zip + "/players/hero/"}) {
        SCOPED_TRACE(folder);
        // Neither the weapon skin nor the icons; a visible weapon's skin (w_rail.pcx) is a body
        // skin by SkinFiles' rule, which leaves out only weapon.pcx and the *_i.pcx icons.
        EXPECT_EQ(SkinFiles(folder), (TNames{"blue.PCX", "red.pcx", "w_rail.pcx", "Zed.pcx"}));
        EXPECT_EQ(WeaponModelFiles(folder),
                  (TNames{"weapon.MD2", "W_bfg.md2", "w_hyper.MD2", "w_Rail.md2"}));
    }
    EXPECT_THROW(WeaponModelFiles((dir.Path() / "nobody").string()), platform::Exception);
}

TEST(PlayerFolder, TheExactSpellingOfTheWeaponIsTheOneTheRosterLoads) {
    TempDir dir;
    dir.Write("hero/WEAPON.MD2", "x");
    dir.Write("hero/weapon.md2", "x");
    EXPECT_EQ(WeaponModelFiles((dir.Path() / "hero").string()), TNames{"weapon.md2"});
}

TEST(PlayerFolder, AWeaponWearsTheSkinItsHeaderNamesFoundInTheFolderElseWeaponPcx) {
    TempDir dir;
    const std::string folder = Made(dir, "hero");
    struct Case {
        TNames names;
        std::string skin; // relative to the folder
    };
    const Case cases[] = {
        {{"players/hero/W_RAIL.PCX"}, "W_RAIL.PCX"}, // found in any case, kept as named
        {{"players\\hero\\w_rail.pcx", "red.pcx"}, "w_rail.pcx"}, // the first name only
        {{"w_rail.pcx"}, "w_rail.pcx"},
        {{"players/hero/w_gone.pcx"}, "weapon.pcx"}, // not in the folder
        {{"players/hero/"}, "weapon.pcx"},           // no file name
        {{}, "weapon.pcx"},                          // the header names none
        {{"players/hero/readme.txt"}, "readme.txt"}, // whatever file it names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.empty() ? "(none)" : c.names.front());
        EXPECT_EQ(HeaderSkinFile(folder, c.names), folder + c.skin);
    }
}

TEST(PlayerFolder, AModelOnItsOwnWearsItsHeadersSkinElseItsOwnNameElseTheFoldersSkin) {
    TempDir dir;
    dir.Write("hero/alien.md2", "x");
    dir.Write("hero/Alien.PCX", "x");
    dir.Write("hero/w_bfg.md2", "x");
    dir.Write("hero/weapon.pcx", "x");
    dir.Write("hero/red.pcx", "x");
    dir.Write("hero/blue.pcx", "x");
    dir.Write("bare/w_rail.md2", "x");
    const std::string hero = (dir.Path() / "hero").string() + "/";
    const std::string bare = (dir.Path() / "bare").string() + "/";
    struct Case {
        std::string model;
        TNames names;
        std::string skin; // empty: none to be had
    };
    const Case cases[] = {
        {hero + "alien.md2", {"models/x/red.pcx"}, hero + "red.pcx"}, // the header first
        {hero + "alien.md2", {}, hero + "alien.pcx"},                 // its own name, any case
        {hero + "w_bfg.md2", {}, hero + "weapon.pcx"},                // a weapon's skin
        {hero + "other.md2", {"gone.pcx"}, hero + "Alien.PCX"},       // the first body skin
        {bare + "w_rail.md2", {}, ""},                                // nothing: grey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(ModelSkinFile(c.model, c.names), c.skin);
    }
    EXPECT_TRUE(IsBodyModelFile(hero + "TRIS.MD2"));
    EXPECT_FALSE(IsBodyModelFile(hero + "alien.md2"));
    EXPECT_TRUE(IsWeaponModelFile("W_BFG.MD2"));
    EXPECT_TRUE(IsWeaponModelFile(hero + "Weapon.md2"));
    EXPECT_FALSE(IsWeaponModelFile(hero + "tris.md2"));
}

TEST(PlayerFolder, TheFolderOfAFile) {
    EXPECT_EQ(FolderOfFile("a/b/tris.md2"), "a/b/");
    EXPECT_EQ(FolderOfFile("/tris.md2"), "/");
    EXPECT_EQ(FolderOfFile("tris.md2"), "");
    EXPECT_EQ(FolderOfFile("pak0.pak/players/male/tris.md2"), "pak0.pak/players/male/");
}

} // namespace
