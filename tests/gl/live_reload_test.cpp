// Live reload in the main window's frame, on real files and the kernel's own notices: a file of
// a player rewritten on disk is loaded again once, every player that holds it takes the new one
// and no other, the old one is freed, a broken rewrite keeps what was shown with one message,
// and nothing reloads while nothing changes.
#include "gl/gl_binding.h"
#include "models/md2.h"
#include "models/q2_player.h"
#include "platform/messages.h"
#include "resources/gl_textures.h"
#include "support/archive_writer.h"
#include "support/game_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LiveReload : public GameTest {
protected:
    const TQ2Player& Player(int i) const {
        return *Form->Roster[static_cast<std::size_t>(i)].Player;
    }
    // Frames for a little longer than the watcher takes to call a change over; returns what
    // went to stderr meanwhile.
    std::string FramesAfterAChange() {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(30ms);
            Advance(30);
            Form->RenderFrame();
        }
        return testing::internal::GetCapturedStderr();
    }
    // The colour of the first texel of the texture the model's skin is now (0xRRGGBB).
    static std::uint32_t SkinColour(const TQ2Model& Model) {
        Model.Skin->Texture.Bind();
        std::vector<std::uint8_t> texels(
            static_cast<std::size_t>(Model.Skin->TextureWidth * Model.Skin->TextureHeight) * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return std::uint32_t{texels[0]} << 16 | std::uint32_t{texels[1]} << 8 | texels[2];
    }
    std::string File(const std::string& name) const { return (Dir->Path() / name).string(); }
};

TEST_F(LiveReload, ARewrittenSkinIsLoadedOnceForEveryHolderAndTheOldOneFreed) {
    LoadEntries({"hero/red", "other/green", "hero/red"});
    const TTextureInstance* weapon = Player(0).Weapon.Skin;
    const TModelInstance* body = Player(0).Body.Model;
    const TTextureInstance* green = Player(1).Body.Skin;
    EXPECT_EQ(FramesAfterAChange(), "");
    ASSERT_EQ(Player(0).Body.Skin.Get(), Player(2).Body.Skin.Get());
    const TTextureInstance* red = Player(0).Body.Skin;

    WritePlayerFolder(*Dir, "blue", {"red"}, 0x0000FF); // a blue "red.pcx" to copy over
    fs::copy_file(File("blue/red.pcx"), File("hero/red.pcx"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(FramesAfterAChange(), "");
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_NE(Player(i).Body.Skin.Get(), red) << "a new texture";
        EXPECT_EQ(SkinColour(Player(i).Body), 0x0000FFu);
        EXPECT_EQ(Player(i).Body.Model.Get(), body) << "only the file that changed";
        EXPECT_EQ(Player(i).Weapon.Skin.Get(), weapon);
    }
    EXPECT_EQ(Player(0).Body.Skin.Get(), Player(2).Body.Skin.Get()) << "still one, shared";
    EXPECT_EQ(Player(1).Body.Skin.Get(), green) << "the other player's own skin is untouched";
    EXPECT_EQ(Player(0).Body.Skin->RefCount, 2);
    EXPECT_TRUE(TextureManager->Retired.empty()) << "the old texture is freed";
    EXPECT_EQ(TextureManager->List.size(), 4u) << "red, the weapon's, green, the other weapon's";
}

TEST_F(LiveReload, AModelRenamedOverTheOldOneIsTakenAtTheSameMomentOfTheAnimation) {
    // Two players of the same box in step: after the reload the second's pose is still the
    // first's, rebuilt from the new file's frames.
    LoadEntries({"hero/red", "other/green"});
    Advance(500);
    const TTextureInstance* skin = Player(1).Body.Skin;
    TModelInstance* held = ModelManager->GetModel(File("other/tris.md2")); // a second holder
    // An editor's save: the new file written beside the old one, then renamed over it.
    fs::copy_file(File("hero/tris.md2"), File("other/.tris.md2~"));
    fs::rename(File("other/.tris.md2~"), File("other/tris.md2"));
    EXPECT_EQ(FramesAfterAChange(), "");
    EXPECT_NE(Player(1).Body.Model.Get(), held);
    EXPECT_EQ(Player(1).Body.Skin.Get(), skin);
    EXPECT_EQ(Player(1).Frame, Player(0).Frame);
    ASSERT_EQ(Player(1).Body.Vertices.size(), Player(0).Body.Vertices.size());
    for (std::size_t i = 0; i < Player(0).Body.Vertices.size(); ++i)
        ASSERT_EQ(Player(1).Body.Vertices[i].z, Player(0).Body.Vertices[i].z) << i;
    EXPECT_EQ(ModelManager->Retired.size(), 1u) << "the old one kept for the holder here";
    held->Release();
    EXPECT_TRUE(ModelManager->Retired.empty());
}

TEST_F(LiveReload, ABrokenRewriteKeepsWhatWasShownWithOneMessage) {
    LoadEntries({"hero/red"});
    const TTextureInstance* red = Player(0).Body.Skin;
    Dir->Write("hero/red.pcx", std::string("\x0A\x05 a cut PCX header"));
    const std::string err = FramesAfterAChange();
    EXPECT_EQ(err.rfind(platform::ProgramName() + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(File("hero/red.pcx")), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Player(0).Body.Skin.Get(), red);
    EXPECT_EQ(SkinColour(Player(0).Body), 0xFF0000u);
    EXPECT_EQ(FramesAfterAChange(), "") << "once, not once a frame";

    WritePlayerFolder(*Dir, "hero", {"red"}, 0x0000FF); // mended: every file written again
    EXPECT_EQ(FramesAfterAChange(), "");
    EXPECT_EQ(SkinColour(Player(0).Body), 0x0000FFu);
}

// A player's folder removed, then a copy put in its place and a file copied into that: the
// folder is watched again, and what it holds then is loaded.
TEST_F(LiveReload, AFolderRemovedAndMadeAgainIsLoadedFromAgain) {
    LoadEntries({"hero/red"});
    const TModelInstance* box = Player(0).Body.Model;
    WritePlayerFolder(*Dir, "copy", {"red"}, 0x0000FF);
    fs::remove_all(File("hero"));
    EXPECT_EQ(FramesAfterAChange(), "");
    fs::copy(File("copy"), File("hero"));
    EXPECT_EQ(FramesAfterAChange(), "");
    EXPECT_EQ(SkinColour(Player(0).Body), 0x0000FFu);
    const TModelInstance* copied = Player(0).Body.Model;
    EXPECT_NE(copied, box);
    fs::copy_file(File("copy/weapon.md2"), File("hero/tris.md2"),
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(FramesAfterAChange(), "");
    EXPECT_NE(Player(0).Body.Model.Get(), copied);
}

TEST_F(LiveReload, NothingIsLoadedAgainWhileNothingOfThePlayersChanges) {
    LoadEntries({"hero/red", "other/green"});
    const auto held = [&] {
        std::vector<const void*> all;
        for (int i : {0, 1})
            for (const TQ2Model* m : {&Player(i).Body, &Player(i).Weapon})
                all.insert(all.end(), {m->Model.Get(), m->Skin.Get()});
        return all;
    };
    const std::vector<const void*> before = held();
    Dir->Write("hero/readme.txt", std::string("notes beside the model"));
    std::ifstream(File("hero/red.pcx")).get();
    fs::permissions(File("other/tris.md2"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FramesAfterAChange(), "");
    EXPECT_EQ(held(), before);
}

TEST_F(LiveReload, AChangedArchiveReloadsThePlayersTakenFromIt) {
    WritePlayerFolder(*Dir, "other", {"green"}, 0x00FF00);
    Dir->Write("mod.pk3", MakeZip(FolderFiles(Dir->Path() / "other", "players/other/")));
    Form->CommandLinePlayers = {File("hero/red"), File("mod.pk3/players/other/green")};
    LoadEntries({});
    const TTextureInstance* red = Player(0).Body.Skin;
    WritePlayerFolder(*Dir, "other", {"green"}, 0x0000FF);
    Dir->Write("mod.pk3~", MakeZip(FolderFiles(Dir->Path() / "other", "players/other/")));
    fs::rename(File("mod.pk3~"), File("mod.pk3"));
    EXPECT_EQ(FramesAfterAChange(), "");
    EXPECT_EQ(SkinColour(Player(1).Body), 0x0000FFu);
    EXPECT_EQ(Player(0).Body.Skin.Get(), red);
}

// Each reload that the damaged archive fails closes what it opened: the replaced file, deleted,
// is held by nothing and its space is freed.
TEST_F(LiveReload, ReloadsThatADamagedArchiveFailsKeepNothingOpen) {
    WritePlayerFolder(*Dir, "other", {"green"}, 0x00FF00);
    const std::vector<std::uint8_t> zip =
        MakeZip(FolderFiles(Dir->Path() / "other", "players/other/"));
    Dir->Write("mod.pk3", zip);
    Form->CommandLinePlayers = {File("mod.pk3/players/other/green")};
    LoadEntries({});
    const TTextureInstance* green = Player(0).Body.Skin;
    const auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = descriptors();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Its directory cut short, renamed over the one loaded.
        Dir->Write("mod.pk3~", std::vector<std::uint8_t>(zip.begin(), zip.end() - 30));
        fs::rename(File("mod.pk3~"), File("mod.pk3"));
        EXPECT_NE(FramesAfterAChange().find("damaged archive"), std::string::npos);
        EXPECT_EQ(descriptors(), before);
    }
    EXPECT_EQ(Player(0).Body.Skin.Get(), green);
}

} // namespace
