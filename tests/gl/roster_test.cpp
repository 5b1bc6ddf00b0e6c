// Loading the roster file into players on the ring, with generated player folders.
#include "app/roster_file.h"
#include "models/q2_player.h"
#include "platform/exceptions.h"
#include "platform/ini.h"
#include "support/game_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using testing_support::GameTest;
namespace fs = std::filesystem;

// Checks how a roster INI file turns into player slots: which entries are accepted, how file names
// are built from the path and the entry, where the players stand, and what state is left when
// loading fails. The tests write player folders and an INI file into the temporary folder, point
// the form's IniFileName at it, call LoadRoster and then inspect the form. The folders and
// IniFileName must be in place before the call. Table-driven tests replace the inherited Form for
// each case, so no roster or timer state carries over. The last test calls ReadRosterFile
// directly, without a form.
class Roster : public GameTest {
protected:
    // Appending an empty component leaves a trailing separator, so a folder name can be added by
    // plain string joining.
    std::string Root() { return (Dir->Path() / "").string(); }
    // Exceptions from LoadRoster pass through to the caller, which the failure test relies on.
    void Load(const std::string& path, const std::vector<std::string>& entries,
              const std::string& extra = {}) {
        Form->IniFileName = testing_support::WriteRosterIni(*Dir, path, entries, extra);
        Form->LoadRoster();
    }
};

TEST_F(Roster, PlayersStandOnTheRingFacingTheCentre) {
    struct Case {
        int count;
        int step; // degrees between neighbours
    };
    // The step is 360 / count in whole degrees. Seven players get 51, so the last stands at 306
    // and a gap of 54 remains before the first. With 361 players the step is 0 and all of them
    // stand at (100, 0).
    const Case cases[] = {{1, 360}, {4, 90}, {7, 51}, {361, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Form = std::make_unique<TGLForm>();
        LoadPlayers(c.count);
        ASSERT_EQ(Form->Roster.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(Form->Current, 0);
        EXPECT_TRUE(Form->Timer);
        for (int i = 0; i < c.count; ++i) {
            const TPlayerSlot& slot = Form->Roster[static_cast<std::size_t>(i)];
            const double a = c.step * i * M_PI / 180;
            EXPECT_NEAR(slot.X, 100 * std::cos(a), 1e-4);
            EXPECT_NEAR(slot.Y, 100 * std::sin(a), 1e-4);
            // Adding 180 to the position angle turns the player towards the origin. The sum may
            // pass 360: the last of four stands at 270 and must hold 450, not 90.
            EXPECT_EQ(slot.Angle, static_cast<float>(c.step * i + 180)) << "not reduced";
            EXPECT_EQ(slot.Life, 4);
            EXPECT_EQ(slot.Index, i);
            EXPECT_EQ(slot.Tag.Name, "red");
            EXPECT_TRUE(slot.Player->OnDraw);
        }
    }
}

TEST_F(Roster, FileNamesAndSkippedEntries) {
    testing_support::WritePlayerFolder(*Dir, "hero", {"red", "blue"}, 0xFF0000);
    testing_support::WritePlayerFolder(*Dir, "datahero", {"green"}, 0x00FF00);
    // Gives the entry "hero/x/y" its skin file hero/x/y.pcx, while its models still come from
    // hero/.
    testing_support::WritePlayerFolder(*Dir, "hero/x", {"y"}, 0x00FF00);
    struct Case {
        const char* path; // below the temporary folder
        const char* entry;
        std::string folder, skin, name;
    };
    // An entry is split at its first slash, and Path is put in front without adding a separator.
    // So Path ending in "data" with "hero/green" reads from datahero/, and "hero/x/y" gives
    // directory hero and skin x/y.
    const Case cases[] = {
        {"", "hero/red", "hero/", "red", "red"},
        {"", "hero/blue", "hero/", "blue", "blue"},
        {"data", "hero/green", "datahero/", "green", "green"}, // Path joined unchanged
        {"hero", "/red", "hero/", "red", "red"},               // empty directory name
        {"", "hero/x/y", "hero/", "x/y", "x/y"},               // the skin keeps later slashes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Form = std::make_unique<TGLForm>();
        // The entries around the tested one, one without a slash and one empty, must be skipped
        // without an error, which leaves exactly one player.
        Load(Root() + c.path, {"no slash", c.entry, ""});
        ASSERT_EQ(Form->Roster.size(), 1u);
        const TQ2Player& p = *Form->Roster[0].Player;
        const std::string dir = Root() + c.folder;
        EXPECT_EQ(p.Body.ModelName, dir + "tris.md2");
        EXPECT_EQ(p.Body.SkinName, dir + c.skin + ".pcx");
        EXPECT_EQ(p.Weapon.ModelName, dir + "weapon.md2");
        EXPECT_EQ(p.Weapon.SkinName, dir + "weapon.pcx");
        EXPECT_EQ(Form->Roster[0].Tag.Name, c.name);
    }
}

TEST_F(Roster, ARelativePathIsTakenBelowTheIniFilesFolder) {
    testing_support::WritePlayerFolder(*Dir, "hero", {"red"}, 0xFF0000);
    testing_support::WritePlayerFolder(*Dir, "models/hero", {"red"}, 0xFF0000);
    testing_support::WritePlayerFolder(*Dir, "modhero", {"red"}, 0xFF0000);
    // The program started from elsewhere: a folder without any players.
    testing_support::TempDir elsewhere;
    const fs::path previous = fs::current_path();
    // If a relative Path were resolved against the working directory, the player files would not
    // be found here and the load would throw.
    fs::current_path(elsewhere.Path());
    struct Case {
        const char* path;
        const char* folder; // below the INI's folder
    };
    for (const Case& c :
         {Case{"", "hero/"}, Case{"models/", "models/hero/"},
          Case{"./models/../models/", "./models/../models/hero/"}, Case{"mod", "modhero/"}}) {
        SCOPED_TRACE(std::string("Path=") + c.path);
        Form = std::make_unique<TGLForm>();
        EXPECT_NO_THROW(Load(c.path, {"hero/red"}));
        ASSERT_EQ(Form->Roster.size(), 1u);
        const TQ2Player& p = *Form->Roster[0].Player;
        // The INI's folder is only put in front: "./models/../models/" must appear in the name as
        // written, not collapsed.
        EXPECT_EQ(p.Body.ModelName, Root() + c.folder + "tris.md2");
        EXPECT_EQ(p.Weapon.SkinName, Root() + c.folder + "weapon.pcx");
    }
    fs::current_path(previous);
}

TEST_F(Roster, EveryLineIsAPlayerAndARepeatedKeyIsReported) {
    testing_support::WritePlayerFolder(*Dir, "hero", {"red"}, 0xFF0000);
    testing_support::WritePlayerFolder(*Dir, "other", {"green"}, 0x00FF00);
    // Keys differing only in case, p and P, count as distinct, and q and r may repeat a value
    // already used. Only the second p is a repeated key, yet it still adds a player.
    Form->IniFileName = Dir->Write("velkor.ini", "[Options]\nPath=" + Root() +
                                                     "\n[Velkor]\np=hero/red\nP=other/green\n"
                                                     "q=other/green\np=hero/red\nr=hero/red\n");
    testing::internal::CaptureStderr();
    Form->LoadRoster();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> names;
    for (const TPlayerSlot& slot : Form->Roster)
        names.push_back(slot.Tag.Name);
    // Slots follow the order of the lines in the file, with the repeated key in its own place.
    EXPECT_EQ(names, (std::vector<std::string>{"red", "green", "green", "red", "red"}));
    // One newline means one report, so P, q and r caused none.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(Form->IniFileName), std::string::npos) << err;
    EXPECT_NE(err.find("\"p\""), std::string::npos) << err;
}

// FormCreate reads the file once: the options come from that reading, and the players too, even
// when the file has changed (here: gone) since.
TEST_F(Roster, OneReadingGivesTheOptionsAndThePlayers) {
    testing_support::WritePlayerFolder(*Dir, "hero", {"red"}, 0xFF0000);
    Form->IniFileName =
        testing_support::WriteRosterIni(*Dir, Root(), {"hero/red"}, "Fullscreen=0\n");
    Form->ReadRoster();
    // Fullscreen is true when the option is missing, so false here shows that the file was really
    // read.
    EXPECT_FALSE(Form->Fullscreen);
    // From here LoadRoster can only succeed from the reading ReadRoster kept; a fresh attempt to
    // open the file would end in a halt request.
    fs::remove(Form->IniFileName);
    Form->LoadRoster();
    ASSERT_EQ(Form->Roster.size(), 1u);
    EXPECT_EQ(Form->Roster[0].Tag.Name, "red");
}

TEST_F(Roster, NoUsablePlayerEndsTheProgram) {
    struct Case {
        const char* what;
        std::string iniText; // empty: no file at all
        fs::path file = {};  // when set, the INI file itself
    };
    const fs::path fifo = Dir->Path() / "fifo.ini", folder = Dir->Path() / "folder.ini";
    testing_support::MakeFifo(fifo);
    fs::create_directory(folder);
    const fs::path big = Dir->Write("big.ini", "[Options]\nPath=x\n[Velkor]\np=hero/red\n");
    // Grows the file to 1 GiB. Its beginning is a well-formed roster, so the size is what must get
    // it refused.
    fs::resize_file(big, std::uintmax_t{1} << 30);
    const Case cases[] = {
        {"missing file", ""},
        {"no [Velkor] section", "[Options]\nPath=x\n"},
        {"no entry with a slash", "[Velkor]\na=hero\nb=\n"},
        {"a FIFO", "", fifo},
        {"a folder", "", folder},
        {"a file too large", "", big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form = std::make_unique<TGLForm>();
        // This name is never created, so it serves the missing-file case; the other cases override
        // it.
        Form->IniFileName = (Dir->Path() / "absent.ini").string();
        if (!c.file.empty())
            Form->IniFileName = c.file.string();
        else if (!c.iniText.empty())
            Form->IniFileName = Dir->Write("roster.ini", c.iniText);
        testing::internal::CaptureStderr();
        // Opening a FIFO for reading normally blocks until a writer appears, so the load has to
        // turn it down without waiting.
        EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(fifo, [&] {
            try {
                Form->LoadRoster();
                // Reached only if no exception was thrown; a normal return counts as a failure
                // even when the roster is empty.
                ADD_FAILURE() << "LoadRoster returned";
            } catch (const platform::THaltRequest& halt) {
                EXPECT_NE(halt.Code, 0);
            }
        })) << "waited for a writer";
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(Form->IniFileName), std::string::npos) << err;
        // The user gets exactly one line, and it names the file.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(Form->Roster.empty());
        EXPECT_EQ(Form->Current, -1);
        EXPECT_FALSE(Form->Timer);
    }
}

TEST_F(Roster, AFileThatFailsToLoadRaisesAndLeavesNoRoster) {
    testing_support::WritePlayerFolder(*Dir, "hero", {"red"}, 0xFF0000);
    // The first entry loads and the second has no skin file. The error is an Exception rather than
    // a halt request, and the player already loaded must not remain in the roster.
    EXPECT_THROW(Load(Root(), {"hero/red", "hero/missing"}), platform::Exception);
    EXPECT_TRUE(Form->Roster.empty());
    EXPECT_EQ(Form->Current, -1);
    EXPECT_FALSE(Form->Timer);
}

TEST(RosterOptions, Fullscreen) {
    testing_support::TempDir dir;
    struct Case {
        std::string text;
        bool fullscreen;
    };
    // Only an explicit 0 turns full screen off; a missing key or an empty file leaves it on.
    const Case cases[] = {{"[Options]\nFullscreen=0\n", false},
                          {"[Options]\nFullscreen=1\n", true},
                          {"[Options]\nPath=x\n", true},
                          {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadRosterFile(dir.Write("v.ini", c.text)).Fullscreen, c.fullscreen);
    }
    // With players on the command line the file may be absent, or no regular file: the defaults.
    EXPECT_TRUE(ReadRosterFile((dir.Path() / "absent.ini").string(), true).Fullscreen);
    const fs::path fifo = dir.Path() / "fifo.ini";
    testing_support::MakeFifo(fifo);
    // Starts as the opposite of the default, so the check below passes only if the call returned
    // and delivered true.
    bool fullscreen = false;
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(fifo, [&] {
        fullscreen = ReadRosterFile(fifo.string(), true).Fullscreen;
    })) << "waited for a writer";
    EXPECT_TRUE(fullscreen);
    // But a file too large to read is never taken for an absent one.
    const std::string big = dir.Write("big.ini", "");
    // One byte over the limit is the smallest size that must be refused, even with the flag that
    // tolerates an absent file.
    fs::resize_file(big, platform::TIniFile::MostBytes + 1);
    EXPECT_THROW(ReadRosterFile(big, true), platform::Exception);
}

} // namespace
