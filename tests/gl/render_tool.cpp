// velkor-tool render, run as a program with no display, against the demo's own frame: a real
// player held on one frame draws the same pixels as the scene of the demo's frame (what it draws
// before its overlays); a second run writes the same bytes; --fit fills the picture.
#include "app/scene.h"
#include "models/q2_player.h"
#include "platform/picture.h"
#include "support/game_fixture.h"
#include "support/program_under_test.h"
#include "support/xvfb_harness.h"

#include <filesystem>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string kTool = VELKOR_BINARY_DIR "/velkor-tool";

class RenderTool : public GameTest {
protected:
    // Runs render with Args into Dir/Name and returns the file's path.
    std::string Render(const std::string& name, std::vector<std::string> args) {
        return RenderWithTool(Dir->Path(), name, std::move(args));
    }
};

TEST_F(RenderTool, DrawsTheDemosFrameWithoutItsOverlayAndTheSameBytesEveryTime) {
    VELKOR_REQUIRE_SHARED_DATA();
    const fs::path players = SharedDataDir() / "players";
    constexpr int kFrame = 50; // in the middle of the attack
    Form->IniFileName = WriteRosterIni(*Dir, (players / "").string(), {"vicar/vernon"});
    Form->LoadRoster();
    TQ2Player& player = *Form->Roster[0].Player;
    player.SetName(""); // no name tag
    player.HoldFrame(kFrame);
    // The scene steps of the demo's frame (TGLForm::RenderFrame), without the overlays it then
    // draws over them.
    const TCamera camera = BeginScene(Form->Roster[0], Form->CameraYaw, Form->CameraPitch);
    CullPlayers(camera, Form->Roster);
    DrawScene(camera, Form->Roster, 0, Form->Slices);
    const std::vector<std::uint8_t> demo = ReadPixels();

    const std::string folder = (players / "vicar" / "vernon").string();
    const std::vector<std::string> args = {folder, "--size", "640x480", "--frame",
                                           std::to_string(kFrame)};
    const std::string first = Render("first.png", args);
    const std::string second = Render("second.png", args);
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));

    platform::TBitmap picture;
    platform::LoadPicture(first, picture);
    ASSERT_EQ(picture.Width(), W);
    ASSERT_EQ(picture.Height(), H);
    long differing = 0, drawn = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (static_cast<std::size_t>(H - 1 - y) * W + x) * 4;
            const std::uint32_t want =
                (std::uint32_t{demo[i]} << 16) | (std::uint32_t{demo[i + 1]} << 8) | demo[i + 2];
            differing += picture.PixelRGB(x, y) != want;
            drawn += want != 0x000080;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 3000) << "the player is not in the picture";

    // Fitted, the same player fills a thumbnail: most of its rows and columns show some of it.
    platform::TBitmap thumbnail;
    platform::LoadPicture(Render("fit.png", {folder, "--fit", "--size", "64x64", "--anim", "run"}),
                          thumbnail);
    int rows = 0;
    for (int y = 0; y < 64; ++y) {
        int x = 0;
        while (x < 64 && thumbnail.PixelRGB(x, y) == 0x000080)
            ++x;
        rows += x < 64;
    }
    EXPECT_GT(rows, 50);
}

TEST_F(RenderTool, BadArgumentsAndMissingPlayersAreRefused) {
    const std::string out = (Dir->Path() / "x.png").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render"},
          {"render", "p"},
          {"render", "p", "-o", out, "--size", "0x5"},
          {"render", "p", "-o", out, "--anim", "dance"},
          {"render", "p", "-o", out, "--frame", "1", "--anim", "run"}}) {
        SCOPED_TRACE(args.size());
        const TRunResult r = RunToEnd(kTool, args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("usage: velkor-tool render"), std::string::npos) << r.Err;
    }
    const TRunResult missing =
        RunToEnd(kTool, {"render", (Dir->Path() / "nobody").string(), "-o", out});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("Unable to open " + (Dir->Path() / "nobody").string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
