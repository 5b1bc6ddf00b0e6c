// A skin named with a picture extension the loader knows is read as that file: a TGA, a PNG and
// a 24-bit PCX skin holding a real skin's pixels (the sample players' skin when ../shared/data
// is absent), written by the tests' own writers, draw the very pixels of the 8-bit PCX they were
// made from, named in a roster line, on the demo's command line and to velkor-tool render; a
// name without an extension is still the PCX.
#include "app/scene.h"
#include "models/q2_player.h"
#include "platform/picture.h"
#include "support/game_fixture.h"
#include "support/picture_writers.h"
#include "support/program_under_test.h"
#include "support/xvfb_harness.h"

#include <filesystem>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class SkinFormats : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Hero = Dir->Path() / "hero";
        const bool real = !SharedDataDir().empty();
        if (!real) std::cout << "../shared/data is absent: the sample players' skin is used\n";
        const fs::path from = real ? SharedDataDir() / "players" / "vicar"
                                   : fs::path(VELKOR_BINARY_DIR) / "players" / "ranger";
        const std::string skin = real ? "vernon.pcx" : "ranger.pcx";
        ASSERT_TRUE(fs::exists(from / skin)) << from / skin;
        fs::create_directories(Hero);
        for (const char* f : {"tris.md2", "weapon.md2", "weapon.pcx"})
            fs::copy_file(from / f, Hero / f);
        fs::copy_file(from / skin, Hero / "skin.pcx");
        platform::TBitmap pixels;
        platform::LoadPicture((Hero / "skin.pcx").string(), pixels);
        Dir->Write("hero/skin.tga", TGAOf(pixels));
        Dir->Write("hero/skin.png", PNGOf(pixels));
        Dir->Write("hero/rgb.pcx", TrueColourPCXOf(pixels));
    }

    // The scene the demo draws (without its overlays) with the one player that Entry, a roster
    // line, or else Player, a command line's player, names, and the body skin's file name.
    std::pair<std::vector<std::uint8_t>, std::string> Drawn(const std::string& entry,
                                                            const std::string& player = {}) {
        Form = std::make_unique<TGLForm>();
        if (player.empty()) {
            Form->IniFileName = WriteRosterIni(*Dir, (Dir->Path() / "").string(), {entry});
        } else {
            Form->IniFileName = (Dir->Path() / "none.ini").string();
            Form->IniFileOptional = true;
            Form->CommandLinePlayers = {player};
        }
        Form->LoadRoster();
        TQ2Player& q2 = *Form->Roster.at(0).Player;
        Form->Roster.at(0).Tag.SetName("");
        q2.HoldFrame(0);
        const TCamera camera = BeginScene(Form->Roster[0], Form->CameraYaw, Form->CameraPitch);
        CullPlayers(camera, Form->Roster);
        DrawScene(camera, Form->Roster, 0, Form->Slices);
        return {ReadPixels(), q2.Body.SkinName};
    }

    fs::path Hero;
};

TEST_F(SkinFormats, ATGAPNGOr24BitPCXSkinDrawsThePixelsOfThePCX) {
    const auto [pcx, pcxName] = Drawn("hero/skin");
    EXPECT_EQ(pcxName, (Hero / "skin.pcx").string());
    long drawn = 0;
    for (std::size_t i = 0; i < pcx.size(); i += 4)
        drawn += pcx[i] != 0 || pcx[i + 1] != 0 || pcx[i + 2] != 128;
    EXPECT_GT(drawn, 1000) << "the player is not drawn";

    for (const std::string leaf : {"skin.tga", "skin.png", "skin.pcx", "rgb.pcx"}) {
        SCOPED_TRACE(leaf);
        const std::string file = (Hero / leaf).string();
        const auto [roster, rosterName] = Drawn("hero/" + leaf);
        EXPECT_EQ(rosterName, file);
        EXPECT_TRUE(roster == pcx) << "a roster line's skin draws other pixels";
        const auto [command, commandName] = Drawn("", file);
        EXPECT_EQ(commandName, file);
        EXPECT_TRUE(command == pcx) << "a command line's skin draws other pixels";
    }
}

TEST_F(SkinFormats, VelkorToolRendersATGAPNGOr24BitPCXSkinAsThePCX) {
    const auto render = [&](const std::string& name, std::vector<std::string> args) {
        return ReadFileBytes(RenderWithTool(Dir->Path(), name, std::move(args)));
    };
    const std::string hero = Hero.string();
    const std::vector<std::uint8_t> pcx = render("pcx.png", {hero + "/skin"});
    EXPECT_FALSE(pcx.empty());
    EXPECT_EQ(render("tga.png", {hero + "/skin.tga"}), pcx);
    EXPECT_EQ(render("png.png", {hero, "--skin", "skin.png"}), pcx);
    EXPECT_EQ(render("rgb.png", {hero, "--skin", "rgb.pcx"}), pcx);
}

} // namespace
