// Players named on the command line or dropped on the window, as the demo opens them: a model
// file named on its own is that model alone, drawn with the skin chosen for it; a player that
// cannot be loaded is told and left out while the others are shown; and what cannot be opened
// says what is wrong, the same way on the command line and in a drop.
#include "app/held_controls.h"
#include "models/q2_player.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "support/archive_writer.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class NamedPlayers : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        WritePlayerFolder(*Dir, "hero", {"red"}, 0xFF0000);
        WritePlayerFolder(*Dir, "other", {"green"}, 0x00FF00);
        // Beside a player: a visible weapon whose header names a skin of the folder (yellow),
        // and a model of its own with a skin of its base name (cyan).
        Dir->Write("hero/w_bfg.md2", BoxModel(198, 12, -24, 24, {"models/weapons/v_bfg/skin.pcx"}));
        Dir->Write("hero/skin.pcx", SolidPCX(0xFFFF00));
        Dir->Write("aliens/alien.md2", BoxModel(198, 12, -24, 24));
        Dir->Write("aliens/alien.pcx", SolidPCX(0x00FFFF));
        // Models in a folder that holds no skin at all; one of a single frame, as items have.
        Dir->Write("bare/thing.md2", BoxModel(198, 12, -24, 24));
        Dir->Write("bare/item.md2", BoxModel(1, 12, -24, 24));
        Form->IniFileName = Path("absent.ini");
        Form->IniFileOptional = true;
    }
    std::string Path(const std::string& name) const { return (Dir->Path() / name).string(); }
    // Loads the players named as the command line names them; returns what went to stderr.
    std::string Open(const std::vector<std::string>& players) {
        Form->CommandLinePlayers.clear();
        for (const std::string& p : players)
            Form->CommandLinePlayers.push_back(Path(p));
        testing::internal::CaptureStderr();
        try {
            Form->LoadRoster();
        } catch (...) {
            testing::internal::GetCapturedStderr();
            throw;
        }
        return testing::internal::GetCapturedStderr();
    }
    // Pixels of the middle of the frame, where the selected player stands, that Is accepts.
    long PixelsInTheMiddle(const std::function<bool(const std::uint8_t*)>& is) {
        Advance(400); // past the first step, where the pose has grown from nothing
        Form->RenderFrame();
        const std::vector<std::uint8_t> rgba = ReadPixels();
        long n = 0;
        for (int y = H / 4; y < H * 3 / 4; ++y)
            for (int x = W / 2 - 60; x < W / 2 + 60; ++x)
                n += is(&rgba[(static_cast<std::size_t>(y) * W + x) * 4]);
        return n;
    }
};

// Colours as the fog leaves them near the camera.
bool Red(const std::uint8_t* p) {
    return p[0] > 120 && p[1] < 60;
}
bool Yellow(const std::uint8_t* p) {
    return p[0] > 120 && p[1] > 120 && p[2] < 110;
}
bool Cyan(const std::uint8_t* p) {
    return p[0] < 60 && p[1] > 120 && p[2] > 120;
}
bool Grey(const std::uint8_t* p) {
    return p[0] > 50 && std::abs(p[0] - p[1]) < 12;
}

TEST_F(NamedPlayers, AModelNamedOnItsOwnIsThatModelWithItsSkinAndNoWeapon) {
    const struct {
        const char* named;
        std::string model, skin, weapon, name; // below the scratch folder; "" none
        bool (*colour)(const std::uint8_t*);
    } cases[] = {
        {"hero/w_bfg.md2", "hero/w_bfg.md2", "hero/skin.pcx", "", "w_bfg", Yellow},
        {"aliens/alien.md2", "aliens/alien.md2", "aliens/alien.pcx", "", "alien", Cyan},
        {"bare/thing.md2", "bare/thing.md2", "", "", "thing", Grey}, // untextured
        {"bare/item.md2", "bare/item.md2", "", "", "item", Grey},    // held on its one frame
        {"hero/tris.md2", "hero/tris.md2", "hero/red.pcx", "hero/weapon.md2", "red", Red},
    };
    const auto path = [&](const std::string& name) { return name.empty() ? name : Path(name); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        for (const bool dropped : {false, true}) {
            SCOPED_TRACE(dropped ? "dropped" : "on the command line");
            Form = std::make_unique<TGLForm>();
            Form->IniFileName = Path("absent.ini");
            Form->IniFileOptional = true;
            if (dropped) {
                Open({"other"});
                Form->FormDropFile(Path(c.named));
            } else {
                EXPECT_EQ(Open({c.named}), "");
            }
            const TQ2Player& player = *Form->Roster.back().Player;
            EXPECT_EQ(Form->Current, static_cast<int>(Form->Roster.size()) - 1);
            EXPECT_EQ(player.Body.ModelName, path(c.model));
            EXPECT_EQ(player.Body.SkinName, path(c.skin));
            EXPECT_EQ(player.Weapon.ModelName, path(c.weapon));
            EXPECT_EQ(Form->Roster.back().Tag.Name, c.name);
            EXPECT_GT(PixelsInTheMiddle(c.colour), 3000) << "the model is drawn in its skin";
            if (c.colour != Red) {
                EXPECT_EQ(PixelsInTheMiddle(Red), 0) << "the player is drawn";
            }
        }
    }
}

// A model of one frame named on its own is held on it, and stays drawn on it whatever the ring
// asks of it: a walk and an attack of its own, the pain of a hit and a death.
TEST_F(NamedPlayers, AModelOfOneFrameStaysDrawnInEveryAnimation) {
    Open({"bare/item.md2", "other"});
    TQ2Player& item = *Form->Roster[0].Player;
    ASSERT_EQ(item.Body.FrameCount(), 1);
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"walking", [&] { Form->InputFlags = ifForward; }},
        {"attacking", [&] { Form->InputFlags = ifAttack; }},
        {"hit", [&] { item.SetAnimation(AnimPain2); }},
        {"dead", [&] { item.SetAnimation(AnimDeath3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_GT(PixelsInTheMiddle(Grey), 3000) << "frame " << item.Frame;
        EXPECT_NE(item.Frame, 0) << "a frame the model lacks";
        Form->InputFlags = 0;
    }
}

TEST_F(NamedPlayers, APlayerThatCannotBeLoadedIsToldOnceAndLeftOut) {
    Dir->Write("junk/tris.md2", std::string("IDP2 cut short"));
    Dir->Write("junk/blue.pcx", SolidPCX(0x0000FF));
    const std::string err = Open({"nowhere", "hero", "junk", "other", "hero/ghost"});
    const std::string me = platform::ProgramName() + ": ";
    EXPECT_EQ(err, me + "No player folder " + Path("nowhere") + "\n" + me + "Invalid MD2 file " +
                       Path("junk/tris.md2") + ": shorter than the 68-byte header\n" + me +
                       "Unable to open " + Path("hero/ghost.pcx") + "\n");
    ASSERT_EQ(Form->Roster.size(), 2u);
    EXPECT_EQ(Form->Roster[0].Tag.Name, "red");
    EXPECT_EQ(Form->Roster[1].Tag.Name, "green");
    EXPECT_EQ(Form->Current, 0);
    EXPECT_TRUE(Form->Timer);
    // Laid out for the two that loaded.
    EXPECT_FLOAT_EQ(Form->Roster[1].Angle, 360.0f);
    EXPECT_EQ(Form->Notice.Text,
              "No player folder " + Path("nowhere") + " (and 2 more players that do not load)");
    EXPECT_GT(PixelsInTheMiddle(Red), 3000);

    // When none loads, the last failure is the start's error and the others go to stderr.
    Form = std::make_unique<TGLForm>();
    Form->IniFileName = Path("absent.ini");
    Form->IniFileOptional = true;
    testing::internal::CaptureStderr();
    Form->CommandLinePlayers = {Path("nowhere"), Path("junk")};
    try {
        Form->LoadRoster();
        ADD_FAILURE() << "LoadRoster returned";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid MD2 file " + Path("junk/tris.md2") +
                                             ": shorter than the 68-byte header");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              me + "No player folder " + Path("nowhere") + "\n");
    EXPECT_TRUE(Form->Roster.empty());
    EXPECT_EQ(Form->Current, -1);
    EXPECT_FALSE(Form->Timer);
}

// What a name that cannot be opened is told, the same on the command line and in a drop.
TEST_F(NamedPlayers, TheMessagesAsOneTable) {
    const std::string random(200, '\x5a');
    Dir->Write("notes.txt", std::string("not a player"));
    Dir->Write("mods/junk.md2", random);
    Dir->Write("rand/tris.md2", random); // and no skin beside it
    Dir->Write("upper/tris.MD2", random);
    Dir->Write("upper/blue.pcx", SolidPCX(0x0000FF));
    Dir->Write("bare2/tris.md2", BoxModel(198, 12, -24, 24));
    fs::create_directories(Dir->Path() / "empty");
    const TArchiveFiles hero = FolderFiles(Dir->Path() / "hero", "players/hero/");
    Dir->Write("outer.zip", MakeZip({{"inner.pk3", MakeZip(hero)}}));
    Dir->Write("nothing.pk3", MakeZip({{"readme.txt", {'h', 'i'}}}));
    const auto at = [&](const std::string& name) { return Path(name); };
    const struct {
        std::string named, message;
    } cases[] = {
        {"nowhere", "No player folder " + at("nowhere")},
        {"nowhere/red", "No player folder " + at("nowhere")},
        {"empty/red", "No player folder " + at("empty/red")},
        {"empty", "No player folder in " + at("empty")},
        {"nothing.pk3", "No player folder in " + at("nothing.pk3")},
        {"notes.txt", "Unable to add " + at("notes.txt") +
                          ": not a player folder, a model, a .pcx skin or an archive"},
        {"hero/lost.md2", "Unable to open " + at("hero/lost.md2")},
        {"hero/ghost", "Unable to open " + at("hero/ghost.pcx")},
        {"mods/junk.md2",
         "Invalid MD2 file " + at("mods/junk.md2") + ": frame size below 40 + 4 x vertices"},
        {"rand/tris.md2",
         "Invalid MD2 file " + at("rand/tris.md2") + ": frame size below 40 + 4 x vertices"},
        {"upper",
         "Invalid MD2 file " + at("upper/tris.MD2") + ": frame size below 40 + 4 x vertices"},
        {"upper/TRIS.md2",
         "Invalid MD2 file " + at("upper/tris.MD2") + ": frame size below 40 + 4 x vertices"},
        {"bare2", "No skin in " + at("bare2")},
        {"outer.zip", "No player folder in " + at("outer.zip") +
                          ": archives inside archives are not entered (inner.pk3)"},
        {"outer.zip/inner.pk3", "Unable to open " + at("outer.zip/inner.pk3") +
                                    ": archives inside archives are not entered"},
        {"outer.zip/inner.pk3/players/hero", "Unable to open " +
                                                 at("outer.zip/inner.pk3/players/hero") +
                                                 ": archives inside archives are not entered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        Form = std::make_unique<TGLForm>();
        Form->IniFileName = Path("absent.ini");
        Form->IniFileOptional = true;
        try {
            Open({c.named});
            ADD_FAILURE() << "opened on the command line";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        Open({"hero"});
        try {
            Form->FormDropFile(Path(c.named));
            ADD_FAILURE() << "opened as a drop";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(Form->Roster.size(), 1u);
    }
    Form.reset();
    EXPECT_TRUE(ModelManager->List.empty()) << "nothing of a failed player stays cached";
}

} // namespace
