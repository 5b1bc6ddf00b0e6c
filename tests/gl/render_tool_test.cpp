// velkor-tool render, run as a program with no display, against the demo's own frame: a real
// player (or, without ../shared/data, a sample player of the build) held on one frame draws the
// same pixels as the scene of the demo's frame (what it draws before its overlays); a second run
// writes the same bytes; --fit fills the picture. Into a folder, many players in one run: each
// picture has the bytes of the player's run alone. A model file other than tris.md2 is drawn
// alone in its own skin, or lit from its normals without one.
#include "app/scene.h"
#include "models/file_formats.h"
#include "models/md2_writer.h"
#include "models/q2_player.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "support/game_fixture.h"
#include "support/picture_writers.h"
#include "support/program_under_test.h"
#include "support/thumbnail_fixtures.h"
#include "support/xvfb_harness.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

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
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    constexpr int kFrame = 50; // in the middle of the attack
    const std::string entry = players.Real ? "vicar/vernon" : "vanguard/vanguard";
    Form->IniFileName = WriteRosterIni(*Dir, (players.Dir / "").string(), {entry});
    Form->LoadRoster();
    TQ2Player& player = *Form->Roster[0].Player;
    Form->Roster[0].Tag.SetName(""); // no name tag
    player.HoldFrame(kFrame);
    // The scene steps of the demo's frame (TGLForm::RenderFrame), without the overlays it then
    // draws over them.
    const TCamera camera = BeginScene(Form->Roster[0], Form->CameraYaw, Form->CameraPitch);
    CullPlayers(camera, Form->Roster);
    DrawScene(camera, Form->Roster, 0, Form->Slices);
    const std::vector<std::uint8_t> demo = ReadPixels();

    const std::string folder = (players.Dir / entry).string();
    const std::vector<std::string> args = {
        folder, "--view", "demo", "--size", "640x480", "--frame", std::to_string(kFrame)};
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
    const struct {
        std::vector<std::string> Args;
        const char* Named; // what the first line of stderr names
    } cases[] = {
        {{"render"}, "no PLAYER"},
        {{"render", "p"}, "no -o"},
        {{"render", "p", "-o", out, "--size", "0x5"}, "--size"},
        {{"render", "p", "-o", out, "--anim", "dance"}, "dance"},
        {{"render", "p", "-o", out, "--frame", "1", "--anim", "run"}, "--frame"},
        {{"render", "p", "-o", out, "--view", "up"}, "--view"},
        {{"render", "p", "-o", out, "--view", "361"}, "--view"},
        {{"render", "p", "-o", out, "--view", "-5"}, "--view"},
        {{"render", "p", "-o", out, "--view"}, "--view"},
        {{"render", "p", "-o", out, "--weapon", "bfg"}, "--weapon"},
        {{"render", "p", "-o", out, "--weapon", "w_a/b"}, "--weapon"},
        {{"thumbnail", "--view", "under", "p", out}, "--view"},
        {{"thumbnail", "--weapon", "", "p", out}, "--weapon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Named);
        const TRunResult r = RunToEnd(kTool, c.Args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(Lines(r.Err).at(0).find(c.Named), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("usage: velkor-tool " + c.Args[0]), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(out));
    }
    const TRunResult missing =
        RunToEnd(kTool, {"render", (Dir->Path() / "nobody").string(), "-o", out});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("No player folder " + (Dir->Path() / "nobody").string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

// --- Into a folder -------------------------------------------------------------------------

const fs::path kSamples = VELKOR_BINARY_DIR "/players";

#define REQUIRE_SAMPLE_PLAYERS()                                                                   \
    do {                                                                                           \
        if (!fs::is_directory(kSamples))                                                           \
            GTEST_SKIP() << "build/players/ is absent: the default build writes it "               \
                            "(target sample-players)";                                             \
    } while (0)

class RenderIntoFolder : public ::testing::Test {
protected:
    // A copy of the sample player folder Sample as Dir/Name, without the files Left.
    std::string CopySample(const std::string& sample, const std::string& name,
                           const std::vector<std::string>& left = {}) const {
        const fs::path copy = Dir.Path() / name;
        fs::copy(kSamples / sample, copy);
        for (const std::string& leaf : left)
            fs::remove(copy / leaf);
        return copy.string();
    }
    // The bytes of Player's picture drawn alone.
    std::vector<std::uint8_t> Alone(const std::string& player) const {
        const std::string out = (Dir.Path() / "alone.png").string();
        const TRunResult r =
            RunToEnd(kTool, {"render", player, "--fit", "--size", "64x64", "-o", out});
        EXPECT_EQ(r.Status, 0) << player << ": " << r.Err;
        return ReadFileBytes(out);
    }

    TempDir Dir;
};

// A run of many players: one picture per player that loads, named after it, with the bytes
// of its run alone; a player without its weapon's model or skin is drawn without a weapon, a
// folder with nothing but tris.md2 is drawn untextured in grey, one whose header names a skin
// of another format draws with it; the broken model is named on stderr and the others go on.
// A picture that cannot be written (its name taken by a folder) fails alone, in its place: the
// pictures before and after it are written and listed in order.
TEST_F(RenderIntoFolder, APictureThatCannotBeWrittenStopsNoOther) {
    REQUIRE_SAMPLE_PLAYERS();
    const fs::path folder = Dir.Path() / "taken";
    fs::create_directories(folder / "vanguard.png");
    const std::string sample = kSamples.string();
    const std::vector<std::string> players = {sample + "/ranger/arctic", sample + "/vanguard",
                                              sample + "/nomad"};
    std::vector<std::string> args = {"render", "--fit", "--size", "64x64"};
    args.insert(args.end(), players.begin(), players.end());
    args.insert(args.end(), {"-o", folder.string() + "/"});
    const TRunResult r = RunToEnd(kTool, args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Lines(r.Err), std::vector<std::string>{
                                "velkor-tool: FAIL " + players[1] + ": Unable to write " +
                                (folder / "vanguard.png").string() + ": not a regular file"});
    EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{(folder / "ranger-arctic.png").string(),
                                                      (folder / "nomad.png").string()}));
    EXPECT_EQ(ReadFileBytes(folder / "ranger-arctic.png"), Alone(players[0]));
    EXPECT_EQ(ReadFileBytes(folder / "nomad.png"), Alone(players[2]));
}

TEST_F(RenderIntoFolder, EveryPlayerGetsItsOwnPictureAndABrokenOneStopsNoOther) {
    REQUIRE_SAMPLE_PLAYERS();
    const std::string noWeaponSkin = CopySample("warden", "noskin", {"weapon.pcx"});
    const std::string noWeaponModel = CopySample("warden", "nomodel", {"weapon.md2"});
    const std::string lone =
        CopySample("nomad", "lone", {"nomad.pcx", "nomad_i.pcx", "weapon.md2", "weapon.pcx"});
    const std::string broken = CopySample("vanguard", "broken");
    fs::resize_file(fs::path(broken) / "tris.md2", 100);
    // vanguard's body whose header names "vanguard.png", a file of the folder in upper case.
    const std::string png = CopySample("vanguard", "png", {"vanguard.pcx", "vanguard_i.pcx"});
    std::vector<std::uint8_t> model = ReadFileBytes(kSamples / "vanguard/tris.md2");
    const std::string named = "players/vanguard/vanguard.pcx";
    const auto at = std::search(model.begin(), model.end(), named.begin(), named.end());
    ASSERT_NE(at, model.end()) << "the sample's header names no vanguard.pcx";
    std::copy_n(".png", 4, at + static_cast<long>(named.size()) - 4);
    std::ofstream(fs::path(png) / "tris.md2", std::ios::binary)
        .write(reinterpret_cast<const char*>(model.data()), static_cast<long>(model.size()));
    ASSERT_EQ(RunToEnd(kTool, {"convert", (kSamples / "vanguard/vanguard.pcx").string(),
                               png + "/VANGUARD.PNG"})
                  .Status,
              0);

    const std::string sample = kSamples.string();
    struct TCase {
        std::string Player;
        const char* Picture; // null: fails
    } cases[] = {
        {sample + "/ranger/arctic", "ranger-arctic.png"},
        {sample + "/vanguard", "vanguard.png"},
        {sample + "/nomad/tris.md2", "nomad.png"},
        {noWeaponSkin + "/warden", "noskin-warden.png"},
        {noWeaponModel + "/warden.pcx", "nomodel-warden.png"},
        {lone, "lone.png"},
        {broken, nullptr},
        {png, "png.png"},
        {sample + "/ranger/arctic.pcx", "ranger-arctic-2.png"},
    };
    const fs::path folder = Dir.Path() / "pictures";
    std::vector<std::string> args = {"render", "--fit", "--size", "64x64"};
    for (const TCase& c : cases)
        args.push_back(c.Player);
    args.insert(args.end(), {"-o", folder.string() + "/"});
    const TRunResult r = RunToEnd(kTool, args);
    EXPECT_EQ(r.Status, 1);
    const std::vector<std::string> err = Lines(r.Err);
    ASSERT_EQ(err.size(), 1u) << r.Err;
    EXPECT_EQ(err[0].rfind("velkor-tool: FAIL " + broken + ": ", 0), 0u) << r.Err;
    EXPECT_NE(err[0].find(broken + "/tris.md2"), std::string::npos) << r.Err;
    std::vector<std::string> written;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Player);
        if (!c.Picture) continue;
        written.push_back((folder / c.Picture).string());
        EXPECT_EQ(ReadFileBytes(written.back()), Alone(c.Player));
    }
    EXPECT_EQ(Lines(r.Out), written);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})),
              written.size());

    const auto picture = [&](const char* name) { return ReadFileBytes(folder / name); };
    EXPECT_EQ(picture("noskin-warden.png"), picture("nomodel-warden.png"));
    EXPECT_NE(picture("noskin-warden.png"), Alone(sample + "/warden")) << "the weapon is drawn";
    EXPECT_EQ(picture("png.png"), Alone(sample + "/vanguard"));
    platform::TBitmap grey;
    platform::LoadPicture((folder / "lone.png").string(), grey);
    int greyPixels = 0, otherPixels = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t c = grey.PixelRGB(x, y);
            const std::uint32_t red = c >> 16, green = (c >> 8) & 0xFF;
            greyPixels += red == green && red > 40;
            otherPixels += red != green;
        }
    EXPECT_GT(greyPixels, 200) << "no grey body";
    EXPECT_EQ(otherPixels, 0) << "colours other than the grey body, its shadow and the fog";
}

// A model file other than tris.md2 is that model alone, without a weapon: in the skin its header
// names, else its folder's skin of its own name, else for a weapon (w_*.md2) the folder's
// weapon.pcx; --skin in their place. With no skin of its own to be seen it is drawn untextured,
// lit from its normals so that its faces shade, as is a player folder that holds no skin. Into a
// folder, its picture is named after its folder and itself.
TEST_F(RenderIntoFolder, AModelOnItsOwnIsDrawnAloneInItsOwnSkin) {
    // zoo is a green box of a player (its weapon a yellow cube inside it) beside alien.md2,
    // whose header names a skin that is not there but has alien.pcx, and w_bfg.md2, a box
    // held above the player's head.
    Dir.Write("zoo/tris.md2", BoxModel(198, 12, -24, 24));
    Dir.Write("zoo/abc.pcx", SolidPCX(0x00FF00));
    Dir.Write("zoo/weapon.md2", BoxModel(198, 2, -2, 2));
    Dir.Write("zoo/weapon.pcx", SolidPCX(0xFFFF00));
    Dir.Write("zoo/alien.md2", BoxModel(1, 12, -24, 24, {"models/monsters/alien/skin.pcx"}));
    Dir.Write("zoo/alien.pcx", SolidPCX(0xFF0000));
    Dir.Write("zoo/w_bfg.md2", BoxModel(173, 6, 30, 42));
    // No skin to be seen: a model alone in its folder, and a player folder without skins.
    Dir.Write("bare/statue.md2", ShadedBoxModel(1, 12, -24, 24));
    Dir.Write("grey/tris.md2", ShadedBoxModel(198, 12, -24, 24));
    const fs::path zoo = Dir.Path() / "zoo", folder = Dir.Path() / "pictures";
    const std::vector<std::string> options = {"--fit", "--size", "64x64"};
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), options.begin(), options.end());
    for (const fs::path& p : {zoo, zoo / "alien.md2", zoo / "w_bfg.md2",
                              Dir.Path() / "bare/statue.md2", Dir.Path() / "grey"})
        args.push_back(p.string());
    args.insert(args.end(), {"-o", folder.string() + "/"});
    const TRunResult r = RunToEnd(kTool, args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> names = {"zoo.png", "zoo-alien.png", "zoo-w_bfg.png",
                                            "bare-statue.png", "grey.png"};
    std::vector<std::string> written;
    for (const std::string& name : names)
        written.push_back((folder / name).string());
    ASSERT_EQ(Lines(r.Out), written);

    const TSceneColours player = SceneColours(written[0]), alien = SceneColours(written[1]),
                        weapon = SceneColours(written[2]);
    EXPECT_GT(player.Green, 1000) << "the player in its first skin";
    EXPECT_GT(alien.Red, 1000) << "alien.md2 in alien.pcx";
    EXPECT_GT(weapon.Yellow, 1000) << "w_bfg.md2 in weapon.pcx";
    EXPECT_EQ(alien.Green + alien.Yellow + weapon.Green + weapon.Red, 0) << "the player is drawn";
    EXPECT_EQ(
        ReadFileBytes(written[1]),
        ReadFileBytes(RenderWithTool(Dir.Path(), "alone.png",
                                     {(zoo / "alien.md2").string(), "--fit", "--size", "64x64"})));
    const TSceneColours reskinned = SceneColours(RenderWithTool(
        Dir.Path(), "reskinned.png",
        {(zoo / "w_bfg.md2").string(), "--skin", "alien", "--fit", "--size", "64x64"}));
    EXPECT_GT(reskinned.Red, 1000);
    EXPECT_EQ(reskinned.Yellow, 0);

    for (const std::string& name : {written[3], written[4]}) {
        SCOPED_TRACE(name);
        const TSceneColours grey = SceneColours(name);
        EXPECT_GT(grey.Grey, 1000);
        EXPECT_EQ(grey.Red + grey.Green + grey.Yellow, 0);
        EXPECT_GT(grey.GreySpread(), 40) << "one flat grey";
    }
}

// "-" reads the players from stdin, one a line; empty lines are passed over.
TEST_F(RenderIntoFolder, PlayersListedOnStdin) {
    REQUIRE_SAMPLE_PLAYERS();
    const std::string list =
        Dir.Write("list.txt", (kSamples / "ranger").string() + "\n\n" +
                                  (kSamples / "warden/warden").string() + "\n");
    const fs::path folder = Dir.Path() / "pictures";
    TProcessOptions options;
    options.StdinFile = list;
    TChildProcess tool(
        kTool, {"render", "-", "--fit", "--size", "64x64", "-o", folder.string() + "/"}, options);
    ASSERT_TRUE(tool.Wait(60s));
    EXPECT_EQ(tool.ExitCode(), 0) << tool.Stderr();
    EXPECT_EQ(Lines(tool.Stdout()),
              (std::vector<std::string>{(folder / "ranger.png").string(),
                                        (folder / "warden-warden.png").string()}));
    EXPECT_EQ(ReadFileBytes(folder / "warden-warden.png"), Alone((kSamples / "warden").string()));
}

// What a run into a folder flushes to disk, as strace sees its fsync calls: each picture's
// bytes before it takes its name, and the folder once, after the last picture, not once a
// picture (a run cut short loses at most names, never leaves a name on a partial picture).
TEST_F(RenderIntoFolder, EachPictureIsFlushedAndTheFolderOnce) {
    REQUIRE_SAMPLE_PLAYERS();
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is absent (Debian's strace)";
    const fs::path folder = Dir.Path() / "flushed";
    const std::string log = (Dir.Path() / "fsync.log").string();
    // A sanitized build's leak checker does not work under ptrace: off for the traced tool.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan.append(asan.empty() ? "" : ":").append("detect_leaks=0");
    // -ff: a log for each thread (LOG.TID), so that two writers' calls never interleave.
    std::vector<std::string> args = {"-ff", "-qq", "-y", "-e", "trace=fsync", "-o", log, "-E"};
    args.push_back("ASAN_OPTIONS=" + asan);
    args.insert(args.end(), {kTool, "render", "--fit", "--size", "32x32"});
    for (const char* player : {"ranger", "nomad", "vanguard", "warden"})
        args.push_back((kSamples / player).string());
    args.insert(args.end(), {"-o", folder.string() + "/"});
    const TRunResult r = RunToEnd("/usr/bin/strace", args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Lines(r.Out).size(), 4u);
    // "fsync(FD</path>) = 0": the folder by its own path, a picture by its unnamed file's.
    // Appended, not added: "<" + a temporary string trips GCC 12's -Wrestrict.
    const std::string folderFd = std::string("<").append(folder.string()).append(">");
    int pictures = 0, folders = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(Dir.Path())) {
        if (e.path().filename().string().rfind("fsync.log.", 0) != 0) continue;
        const std::vector<std::uint8_t> text = ReadFileBytes(e.path());
        for (const std::string& line : Lines(std::string(text.begin(), text.end()))) {
            if (line.find("fsync(") == std::string::npos) continue;
            EXPECT_NE(line.find(") = 0"), std::string::npos) << line;
            if (line.find(folderFd) != std::string::npos)
                ++folders;
            else
                ++pictures;
        }
    }
    EXPECT_EQ(pictures, 4);
    EXPECT_EQ(folders, 1);
}

// Every real player folder draws in one run, each picture named after its folder.
TEST_F(RenderIntoFolder, EveryRealPlayerFolder) {
    VELKOR_REQUIRE_SHARED_DATA();
    std::vector<std::string> args = {"render", "--fit", "--size", "64x64"};
    std::vector<std::string> pictures;
    for (const PlayerEntry& p : RealPlayers) {
        args.push_back((SharedDataDir() / "players" / p.Folder).string());
        pictures.push_back((Dir.Path() / (std::string(p.Folder) + ".png")).string());
    }
    args.insert(args.end(), {"-o", Dir.Path().string()});
    const TRunResult r = RunToEnd(kTool, args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Lines(r.Out), pictures);
}

// --- The view, the weapon and the background -------------------------------------------------

// A box of a model whose sides are told apart by colour: its front (+x, the way a model faces)
// red, its back green, its left (+y) yellow, its right magenta, top and bottom grey; each face
// in both windings, drawn in the skin its header names, faces.png (FacesSkin).
std::vector<std::uint8_t> FacesModel() {
    TMD2Description m;
    m.SkinWidth = 10;
    m.SkinHeight = 2;
    m.Skins = {"faces.png"};
    for (std::int16_t c = 0; c < 5; ++c)
        m.TexCoords.push_back({static_cast<std::int16_t>(2 * c + 1), 1});
    TMD2FrameDescription frame;
    frame.Scale = {24.0f / 255, 24.0f / 255, 48.0f / 255};
    frame.Translate = {-12, -12, -24};
    for (int i = 0; i < 8; ++i)
        frame.Vertices.push_back({static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                                  static_cast<std::uint8_t>(i & 2 ? 255 : 0),
                                  static_cast<std::uint8_t>(i & 4 ? 255 : 0), 0});
    // Corner i is at +x with bit 1, +y with bit 2, up with bit 4; the texel column of each face.
    const int faces[6][5] = {{1, 3, 7, 5, 0}, {0, 2, 6, 4, 1}, {2, 3, 7, 6, 2},
                             {0, 1, 5, 4, 3}, {4, 5, 7, 6, 4}, {0, 1, 3, 2, 4}};
    for (const auto& f : faces)
        for (const auto& t : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
            const auto v = [&](int k) { return static_cast<std::int16_t>(t[k]); };
            const auto st = static_cast<std::int16_t>(f[4]);
            m.Triangles.push_back({{v(0), v(1), v(2)}, {st, st, st}});
            m.Triangles.push_back({{v(2), v(1), v(0)}, {st, st, st}});
        }
    m.Frames.push_back(frame);
    return WriteMD2(m);
}

// FacesModel's skin: 10 x 2, two columns of each colour, in the order of its faces.
void WriteFacesSkin(const std::string& name) {
    const std::uint32_t columns[5] = {0xFF0000, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x808080};
    std::uint8_t skin[2][10][3];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            for (int k = 0; k < 3; ++k)
                skin[y][x][k] = static_cast<std::uint8_t>(columns[x / 2] >> (16 - 8 * k));
    platform::SavePNG(name, 10, 2, &skin[0][0][0], 10 * 3);
}

// How many pixels of a picture show each side of FacesModel (after the fog), and how many are
// drawn at all (not the navy floor, alpha above 0).
struct TFaceCounts {
    long Front = 0, Back = 0, Left = 0, Right = 0, Drawn = 0;
};

TFaceCounts CountFaces(const TRGBAPicture& p) {
    TFaceCounts n;
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x) {
            const std::uint8_t* c = p.At(x, y);
            const int r = c[0], g = c[1], b = c[2];
            if (c[3] == 0 || (r == 0 && g == 0 && b == 0x80)) continue;
            ++n.Drawn;
            n.Front += r > 100 && g < 60 && b < 100;
            n.Back += g > 100 && r < 60 && b < 100;
            n.Left += r > 100 && g > 100 && b < 100;
            n.Right += r > 100 && g < 60 && b > 150;
        }
    return n;
}

// --view turns the camera round the model (front shows its face, demo is the demo's camera
// behind it, the default a front three-quarter view from its right); --transparent leaves alpha
// 0 around the model, draws it opaque in its own colours without fog or shadow; --weapon picks
// the player's weapon model or none, and one the folder lacks fails naming it, writing nothing.
TEST_F(RenderIntoFolder, TheViewTheWeaponAndTheBackground) {
    Dir.Write("box/faces.md2", FacesModel());
    WriteFacesSkin((Dir.Path() / "box/faces.png").string());
    const std::string box = (Dir.Path() / "box/faces.md2").string();
    const auto render = [&](const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), box);
        args.insert(args.end(), {"--fit", "--size", "64x64"});
        return RenderWithTool(Dir.Path(), name, std::move(args));
    };

    const struct {
        std::vector<std::string> Args;
        long TFaceCounts::*Most; // the side that shows most
        long TFaceCounts::*Also; // another side that shows (null: only Most of the four)
    } views[] = {
        {{}, &TFaceCounts::Front, &TFaceCounts::Right},
        {{"--view", "front"}, &TFaceCounts::Front, nullptr},
        {{"--view", "back"}, &TFaceCounts::Back, nullptr},
        {{"--view", "demo"}, &TFaceCounts::Back, nullptr},
        {{"--view", "left"}, &TFaceCounts::Left, nullptr},
        {{"--view", "right"}, &TFaceCounts::Right, nullptr},
        {{"--view", "45"}, &TFaceCounts::Front, &TFaceCounts::Left},
        {{"--view", "front", "--transparent"}, &TFaceCounts::Front, nullptr},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(testing::PrintToString(v.Args));
        const TFaceCounts n = CountFaces(ReadRGBA(render("view.png", v.Args)));
        EXPECT_GT(n.*v.Most, n.Drawn / 4);
        for (long TFaceCounts::*side :
             {&TFaceCounts::Front, &TFaceCounts::Back, &TFaceCounts::Left, &TFaceCounts::Right}) {
            if (side == v.Most) continue;
            if (side == v.Also)
                EXPECT_GT(n.*side, n.Drawn / 20);
            else
                EXPECT_EQ(n.*side, 0);
        }
    }
    EXPECT_EQ(ReadFileBytes(render("demo.png", {"--view", "demo"})),
              ReadFileBytes(render("180.png", {"--view", "180"})));
    // The thumbnailer takes the same views.
    const std::string thumbnail = (Dir.Path() / "thumbnail.png").string();
    const TRunResult back =
        RunToEnd(kTool, {"thumbnail", "--size", "64", "--view", "back", box, thumbnail});
    ASSERT_EQ(back.Status, 0) << back.Err;
    const TFaceCounts backs = CountFaces(ReadRGBA(thumbnail));
    EXPECT_GT(backs.Back, backs.Drawn / 4);
    EXPECT_EQ(backs.Front + backs.Left + backs.Right, 0);

    // Transparent: the corners (and all around the model) alpha 0, the model opaque, in its
    // skin's own colours: no fog's blue over it, no shadow under it.
    const std::string clear = render("clear.png", {"--view", "front", "--transparent"});
    const TRGBAPicture p = ReadRGBA(clear);
    ASSERT_EQ(p.Width, 64);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(p.At(x, y)[3], 0) << x << "," << y;
    long opaque = 0, other = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* c = p.At(x, y);
            opaque += c[3] == 255;
            other += c[3] != 0 && c[3] != 255;
            // The fog adds blue, the shadow is blue alone; no face has more blue than red.
            if (c[3] == 255) other += c[2] != 0 && c[2] != c[0];
        }
    EXPECT_GT(opaque, 64 * 64 / 4);
    EXPECT_EQ(other, 0) << "pixels partly transparent, fogged or of the shadow";
    const TRunResult channels = RunToEnd("/usr/bin/identify", {"-format", "%[channels]", clear});
    if (channels.Status == 0)
        EXPECT_EQ(channels.Out, "srgba");
    else
        std::cout << "ImageMagick's identify is absent: the PNG's channels are not checked\n";

    // --weapon: zoo's player is a green box holding weapon.md2 (yellow, above its head); its
    // w_bfg.md2 names a red skin of its own, w_bfg.pcx.
    Dir.Write("zoo/tris.md2", BoxModel(198, 12, -24, 24));
    Dir.Write("zoo/abc.pcx", SolidPCX(0x00FF00));
    Dir.Write("zoo/weapon.md2", BoxModel(198, 6, 30, 42));
    Dir.Write("zoo/weapon.pcx", SolidPCX(0xFFFF00));
    Dir.Write("zoo/w_bfg.md2", BoxModel(198, 6, 30, 42, {"players/zoo/w_bfg.pcx"}));
    Dir.Write("zoo/w_bfg.pcx", SolidPCX(0xFF0000));
    const std::string zoo = (Dir.Path() / "zoo").string();
    const struct {
        const char* Weapon; // null: the default
        bool Yellow, Red;
    } weapons[] = {{nullptr, true, false}, {"none", false, false}, {"w_bfg", false, true}};
    for (const auto& w : weapons) {
        SCOPED_TRACE(w.Weapon ? w.Weapon : "default");
        std::vector<std::string> args = {zoo, "--fit", "--size", "64x64"};
        if (w.Weapon) args.insert(args.end(), {"--weapon", w.Weapon});
        const TSceneColours c = SceneColours(RenderWithTool(Dir.Path(), "armed.png", args));
        EXPECT_GT(c.Green, 200);
        EXPECT_EQ(c.Yellow > 20, w.Yellow);
        EXPECT_EQ(c.Red > 20, w.Red);
    }
    const std::string out = (Dir.Path() / "missing.png").string();
    const TRunResult missing = RunToEnd(kTool, {"render", zoo, "--weapon", "w_nope", "-o", out});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(Lines(missing.Err),
              std::vector<std::string>{"velkor-tool: --weapon w_nope: no " + zoo + "/w_nope.md2"});
    EXPECT_FALSE(fs::exists(out));
}

} // namespace

namespace {

// diff draws A and B as render draws each with the same options: a player against itself
// differs in no pixel (status 0); against itself in an edited skin in exactly the pixels where
// the two renders differ, each marked in the picture (status 1). Bad input is status 2, the first
// line on stderr naming what is wrong.
TEST_F(RenderIntoFolder, DiffCountsAndMarksThePixelsThatDiffer) {
    REQUIRE_SAMPLE_PLAYERS();
    const std::string folder = CopySample("vanguard", "vanguard");
    const std::string player = folder + "/vanguard"; // not the folder: edited.pcx comes first
    platform::TBitmap skin;
    RegisterFileFormats();
    platform::LoadPicture(folder + "/vanguard.pcx", skin);
    UnregisterFileFormats();
    ASSERT_EQ(skin.PixelFormat(), platform::TPixelFormat::pf8bit);
    for (platform::TPaletteEntry& e : skin.Palette()) // every colour inverted
        e = {std::uint8_t(255 - e.Red), std::uint8_t(255 - e.Green), std::uint8_t(255 - e.Blue), 0};
    const std::vector<std::uint8_t> edited = TrueColourPCXOf(skin);
    std::ofstream(folder + "/edited.pcx", std::ios::binary)
        .write(reinterpret_cast<const char*>(edited.data()), std::streamsize(edited.size()));
    const std::vector<std::string> options = {"--size", "96x80", "--view", "front"};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), options.begin(), options.end());
        return RunToEnd(kTool, args);
    };
    // The pixels of Player's render.
    const auto render = [&](const std::string& which) {
        const std::string out = (Dir.Path() / "render.png").string();
        EXPECT_EQ(run({"render", which, "-o", out}).Status, 0);
        return ReadRGBA(out);
    };
    const auto marked = [](const TRGBAPicture& p, int x, int y) {
        const std::uint8_t* c = p.At(x, y);
        return c[0] == 255 && c[1] == 0 && c[2] == 255;
    };

    TRunResult r = run({"diff", player, player});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "0 of 7680 pixels differ\n");

    const std::string out = (Dir.Path() / "diff.png").string();
    r = run({"diff", player, folder + "/edited", "-o", out});
    EXPECT_EQ(r.Status, 1) << r.Err;
    const TRGBAPicture a = render(player), b = render(folder + "/edited"), d = ReadRGBA(out);
    ASSERT_EQ(d.Width, 96);
    ASSERT_EQ(d.Height, 80);
    long differing = 0, wrong = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 96; ++x) {
            const bool differs = !std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y));
            differing += differs;
            wrong += differs != marked(d, x, y);
        }
    EXPECT_GT(differing, 100) << "the edited skin does not show";
    EXPECT_EQ(r.Out, std::to_string(differing) + " of 7680 pixels differ\n");
    EXPECT_EQ(wrong, 0) << "pixels marked where the renders agree, or not where they differ";

    const std::string missing = (Dir.Path() / "nobody").string();
    const struct {
        std::vector<std::string> Args;
        std::string Named; // in the first line on stderr
        bool Usage;        // the usage follows
    } bad[] = {
        {{"diff", player}, "two players", true},
        {{"diff", missing, player}, missing, false},
        {{"diff", player, missing}, missing, false},
        {{"diff", player, player, "-o", (Dir.Path() / "none/d.png").string()}, "-o", true},
        {{"diff", player, player, "--turntable"}, "--turntable", true},
        {{"diff", player, player, "--frame", "9999"}, "Frame 9999", false},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Named);
        r = run(c.Args);
        EXPECT_EQ(r.Status, 2);
        const std::vector<std::string> lines = Lines(r.Err);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.Named), std::string::npos) << r.Err;
        EXPECT_EQ(lines.size() > 1, c.Usage) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

} // namespace
