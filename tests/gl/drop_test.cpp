// Files dropped on the main window, sent as SDL's drop events through the application's own
// event queue: a player folder, its model, its skin or an archive holding it joins the ring,
// selected, the ring laid out again for the new count, and the frame shows it; what cannot be a
// player gives one message naming the file and the program runs on with the roster it had.
#include "models/q2_player.h"
#include "platform/app.h"
#include "platform/ascii.h"
#include "platform/messages.h"
#include "support/archive_writer.h"
#include "support/game_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class Drop : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        setenv("VELKOR_MESSAGE_BOX", "0", 1); // the message's stderr line alone
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        App = std::make_unique<platform::TApplication>();
        App->MainForm = Form.get();
        App->Title = "Velkor";
        LoadPlayers(1); // "hero", red
        // A green player in a folder of its own, in a folder of players, and the same inside
        // archives below players/ (their names stored in mixed case).
        WritePlayerFolder(*Dir, "other", {"green"}, 0x00FF00);
        WritePlayerFolder(*Dir, "mods/other", {"green"}, 0x00FF00);
        const TArchiveFiles files = FolderFiles(Dir->Path() / "other", "players/other/");
        Dir->Write("mod.pk3", MakeZip(files));
        Dir->Write("mod.pak", MakePak(files));
    }
    void TearDown() override {
        if (App) App->MainForm = nullptr; // the fixture owns the form
        App.reset();                      // SDL_Quit
        GameTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (Dir->Path() / name).string(); }
    // Drops File on the window, lets the application dispatch it and draws a frame; returns
    // what went to stderr meanwhile.
    std::string DropAndDraw(const std::string& File) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(File.c_str());
        EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        testing::internal::CaptureStderr();
        App->ProcessMessages();
        Advance(400); // past the first step, where a new player's pose has grown from nothing
        Form->RenderFrame();
        return testing::internal::GetCapturedStderr();
    }
    // Pixels near pure green (the dropped player's skin, fogged) in the middle of the frame,
    // where the selected player stands.
    long GreenPixelsInTheMiddle() const {
        const std::vector<std::uint8_t> rgba = ReadPixels();
        long n = 0;
        for (int y = H / 4; y < H * 3 / 4; ++y)
            for (int x = W / 2 - 60; x < W / 2 + 60; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * W + x) * 4];
                n += p[0] < 40 && p[1] > 120 && p[2] < 100;
            }
        return n;
    }
    std::unique_ptr<platform::TApplication> App;
};

TEST_F(Drop, APlayerFolderItsFilesOrAnArchiveJoinTheRingSelected) {
    const struct {
        const char* dropped;
        std::string folder; // of the player that joins, below the scratch folder
    } cases[] = {
        {"other", "other/"},
        {"other/", "other/"},
        {"other/tris.md2", "other/"},
        {"other/green.pcx", "other/"},
        {"mod.pk3", "mod.pk3/players/other/"},
        {"mod.pak", "mod.pak/players/other/"},
        {"mods", "mods/other/"}, // a folder of player folders: the first that holds a model
    };
    Advance(400);
    Form->RenderFrame();
    ASSERT_EQ(GreenPixelsInTheMiddle(), 0) << "the red player alone";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        const std::size_t before = Form->Roster.size();
        EXPECT_EQ(DropAndDraw(Path(c.dropped)), "");
        ASSERT_EQ(Form->Roster.size(), before + 1);
        EXPECT_EQ(Form->Current, static_cast<int>(before));
        const TQ2Player& added = *Form->Roster.back().Player;
        const std::string& name = Form->Roster.back().Tag.Name;
        EXPECT_TRUE(platform::SameAsciiText(name, "green")) << name;
        EXPECT_TRUE(platform::SameAsciiText(added.Body.ModelName, Path(c.folder) + "tris.md2"))
            << added.Body.ModelName;
        EXPECT_GT(GreenPixelsInTheMiddle(), 5000) << "the camera follows the new player";
        // The ring is laid out for the new count: whole degrees 360 / n apart.
        const int n = static_cast<int>(Form->Roster.size());
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(Form->Roster[static_cast<std::size_t>(i)].Angle,
                            static_cast<float>(360 / n * i + 180));
    }
}

TEST_F(Drop, WhatCannotBeAPlayerGivesOneMessageNamingItAndTheProgramRunsOn) {
    Dir->Write("notes.txt", std::string("not a player"));
    fs::create_directories(Dir->Path() / "empty");
    Dir->Write("nothing.pk3", MakeZip({{"readme.txt", {'h', 'i'}}}));
    Dir->Write("broken.pk3", std::string("PK but no archive"));
    WritePlayerFolder(*Dir, "bad", {"grey"}, 0x808080);
    Dir->Write("bad/tris.md2", std::string("IDP2 cut short"));
    const struct {
        const char* dropped;
        std::string message; // the stderr line, up to what follows the file's name
    } cases[] = {
        {"notes.txt", "Unable to add " + Path("notes.txt") +
                          ": not a player folder, a model, a .pcx skin or an archive\n"},
        {"empty", "No player folder in " + Path("empty") + "\n"},
        {"nothing.pk3", "No player folder in " + Path("nothing.pk3") + "\n"},
        {"broken.pk3", "Unable to open " + Path("broken.pk3") + ": damaged archive " +
                           Path("broken.pk3") + " (not a PAK or ZIP archive)\n"},
        {"bad", "Invalid MD2 file " + Path("bad/tris.md2") + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        const std::string err = DropAndDraw(Path(c.dropped));
        EXPECT_EQ(err.rfind(platform::ProgramName() + ": " + c.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Form->Roster.size(), 1u);
        EXPECT_EQ(Form->Current, 0);
    }
    EXPECT_EQ(ModelManager->List.size(), 2u) << "nothing of a failed player stays cached";
}

} // namespace
