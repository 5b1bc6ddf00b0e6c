// Real players loaded by the roster from inside archives that the test writes (a PAK, a ZIP
// spelled .pk3), their names in mixed letter case while the roster asks in lower case: the frame
// drawn is the frame of the same players loaded from their loose folders, pixel for pixel.
#include "support/archive_writer.h"
#include "support/game_fixture.h"

#include <filesystem>

namespace {

using namespace testing_support;

class ArchivedPlayers : public GameTest {
protected:
    // The frame 400 ms after loading the roster whose [Options] Path is Path.
    std::vector<std::uint8_t> Frame(const std::string& path) {
        Form = std::make_unique<TGLForm>();
        Form->IniFileName =
            WriteRosterIni(*Dir, path, {"barny/pine", "fulimo/fulimo", "vicar/vernon"});
        Form->LoadRoster();
        LastTick = Tick;
        Tick += 400;
        Form->RenderFrame();
        return ReadPixels();
    }
};

TEST_F(ArchivedPlayers, DrawnAsFromTheirLooseFolders) {
    VELKOR_REQUIRE_SHARED_DATA();
    const std::filesystem::path players = SharedDataDir() / "players";
    TArchiveFiles files;
    for (const char* folder : {"barny", "fulimo", "vicar"})
        for (auto& f : FolderFiles(players / folder, std::string("players/") + folder + "/"))
            files.push_back(std::move(f));

    const std::vector<std::uint8_t> loose = Frame((players / "").string());
    long background = 0;
    for (std::size_t i = 0; i < loose.size(); i += 4)
        background += loose[i] == 0 && loose[i + 1] == 0 && loose[i + 2] == 128;
    ASSERT_LT(background, static_cast<long>(loose.size() / 4) - 5000) << "no players drawn";

    for (const auto& [name, bytes] :
         {std::pair{"players.pak", MakePak(files)}, std::pair{"players.pk3", MakeZip(files)}}) {
        SCOPED_TRACE(name);
        const std::string archive = Dir->Write(name, bytes);
        EXPECT_EQ(Frame(archive + "/players/"), loose);
    }
}

} // namespace
