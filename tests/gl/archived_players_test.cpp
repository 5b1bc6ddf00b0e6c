// Real players (or, without ../shared/data, the build's sample players) loaded by the roster from
// inside archives that the test writes (a PAK, a ZIP spelled .pk3), their names in mixed letter
// case while the roster asks in lower case: the frame drawn is the frame of the same players
// loaded from their loose folders, pixel for pixel.
#include "support/archive_writer.h"
#include "support/game_fixture.h"

#include <filesystem>

namespace {

using namespace testing_support;

class ArchivedPlayers : public GameTest {
protected:
    // The frame 400 ms after loading the roster of Entries whose [Options] Path is Path.
    std::vector<std::uint8_t> Frame(const std::string& path,
                                    const std::vector<std::string>& entries) {
        Form = std::make_unique<TGLForm>();
        Form->IniFileName = WriteRosterIni(*Dir, path, entries);
        Form->LoadRoster();
        LastTick = Tick;
        Tick += 400;
        Form->RenderFrame();
        return ReadPixels();
    }
};

TEST_F(ArchivedPlayers, DrawnAsFromTheirLooseFolders) {
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    const std::vector<std::string> entries =
        players.Real ? std::vector<std::string>{"barny/pine", "fulimo/fulimo", "vicar/vernon"}
                     : std::vector<std::string>{"ranger/arctic", "nomad/nomad", "warden/warden"};
    TArchiveFiles files;
    for (const std::string& entry : entries) {
        const std::string folder = entry.substr(0, entry.find('/'));
        for (auto& f : FolderFiles(players.Dir / folder, "players/" + folder + "/"))
            files.push_back(std::move(f));
    }

    const std::vector<std::uint8_t> loose = Frame((players.Dir / "").string(), entries);
    long background = 0;
    for (std::size_t i = 0; i < loose.size(); i += 4)
        background += loose[i] == 0 && loose[i + 1] == 0 && loose[i + 2] == 128;
    ASSERT_LT(background, static_cast<long>(loose.size() / 4) - 5000) << "no players drawn";

    for (const auto& [name, bytes] :
         {std::pair{"players.pak", MakePak(files)}, std::pair{"players.pk3", MakeZip(files)}}) {
        SCOPED_TRACE(name);
        const std::string archive = Dir->Write(name, bytes);
        EXPECT_EQ(Frame(archive + "/players/", entries), loose);
    }
}

} // namespace
