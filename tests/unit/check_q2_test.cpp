// velkor-tool check --q2: the game's own expectations of a player folder as warnings, on a
// generated folder that meets them all and on copies that each break one, as a table, and on
// such a folder in ZIP archives. Warnings change the exit status only with --strict.
#include "models/file_formats.h"
#include "models/md2_writer.h"
#include "resources/pcx.h"
#include "support/archive_writer.h"
#include "support/game_fixture.h"
#include "support/picture_writers.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// The macro expands to a string literal, so the path is joined at compile time. The tool has to be
// built there first, since every test here judges it by the output and exit status of a separate
// run.
const std::string kTool = VELKOR_BINARY_DIR "/velkor-tool";

// A model of Frames frames of Vertices vertices, Triangles triangles and Skins skin names.
Bytes Model(int frames, int vertices = 3, int triangles = 1, int skins = 1) {
    // Every triangle uses corners 0, 1 and 2, so vertices must be at least 3, while triangles,
    // skins and frames can grow freely to cross one limit at a time.
    TMD2Description m;
    m.SkinWidth = 8;
    m.SkinHeight = 8;
    m.TexCoords = {{0, 0}, {7, 0}, {7, 7}};
    for (int i = 0; i < skins; ++i)
        m.Skins.push_back("players/hero/red.pcx");
    for (int i = 0; i < triangles; ++i)
        m.Triangles.push_back({{0, 1, 2}, {0, 1, 2}});
    TMD2FrameDescription frame;
    // The casts keep positions within a byte: vertex 256 wraps to 0, so a model of 2049 vertices
    // repeats positions, which does no harm because only the counts matter here.
    for (int i = 0; i < vertices; ++i)
        frame.Vertices.push_back(
            {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(i % 7), 0});
    m.Frames.assign(static_cast<std::size_t>(frames), frame);
    return WriteMD2(m);
}

// A picture of the same size as a 24-bit PCX, three planes.
Bytes TrueColourSkin() {
    platform::TBitmap skin;
    skin.SetSize(8, 8);
    return TrueColourPCXOf(skin);
}

// Only a line that begins with "WARN " counts, as rfind with position 0 can match nowhere else.
// Lines keep their printed order, so the comparisons below also check the order of the warnings.
std::vector<std::string> WarnLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("WARN ", 0) == 0) lines.push_back(line);
    return lines;
}

// GoogleTest builds a new fixture for each test, so each starts with its own Dir; the rows of a
// table within one test share it.
class CheckQ2 : public ::testing::Test {
protected:
    void SetUp() override { RegisterFileFormats(); }
    void TearDown() override { UnregisterFileFormats(); }
    // A folder the game accepts: body of 198 frames, weapon of 173, one skin with its icon.
    void WriteComplete(const std::string& folder) {
        // The body may be longer than the weapon without a warning: 198 against 173 is the
        // accepted pair, and the broken cases each move away from it.
        Dir.Write(folder + "/tris.md2", Model(198));
        Dir.Write(folder + "/weapon.md2", Model(173));
        Dir.Write(folder + "/red.pcx", SolidPCX(0x000000));
        Dir.Write(folder + "/red_i.pcx", SolidPCX(0x000000));
        Dir.Write(folder + "/weapon.pcx", SolidPCX(0x000000));
    }
    TempDir Dir;
};

// Each row builds a complete folder, breaks it, and runs the tool three times: with --q2, with
// --strict added, and with neither. The complete row expects no warnings, which shows that those
// in the other rows come from the break alone.
TEST_F(CheckQ2, EachBrokenExpectationIsOneWarning) {
    struct TCase {
        const char* Name;
        // Takes the temporary directory and the model folder's path relative to it, and runs after
        // the folder has been written in full.
        std::function<void(const TempDir&, const std::string&)> Break;
        std::vector<std::string> Warnings; // after "WARN <folder>/"
        bool LoadFails = false;            // the demo itself cannot load the folder
    };
    // Returns the action instead of doing it, because the folder does not exist until the loop
    // reaches the row. The captured pointer stays valid, since each leaf is a string literal.
    const auto remove = [](const char* leaf) {
        return [leaf](const TempDir& d, const std::string& f) {
            std::filesystem::remove(d.Path() / f / leaf);
        };
    };
    // The bytes are captured by copy: the parameter is gone by the time the returned action runs.
    // Writing to a leaf that exists replaces the good file.
    const auto write = [](const char* leaf, Bytes bytes) {
        return [leaf, bytes](const TempDir& d, const std::string& f) {
            d.Write(f + "/" + leaf, bytes);
        };
    };
    // Limits are crossed by exactly one, as with 2049 vertices against 2048. One break can give
    // two warnings: a body of 40 frames misses the expected 198 and is also shorter than its
    // weapon of 173. A weapon of 198 gives only one, since it equals the body's count and does not
    // exceed it.
    const TCase cases[] = {
        {"complete", [](const TempDir&, const std::string&) {}, {}},
        {"no icon",
         remove("red_i.pcx"),
         {"red.pcx: no icon red_i.pcx: the game's player menu leaves this skin out"}},
        {"no weapon model",
         remove("weapon.md2"),
         {"weapon.md2: missing: the game's player menu leaves out a model without it"},
         true},
        {"no weapon skin",
         remove("weapon.pcx"),
         {"weapon.pcx: missing: the game's player menu leaves out a model without it"},
         true},
        {"short body",
         write("tris.md2", Model(40)),
         {"tris.md2: 40 frames, the game expects 198",
          "weapon.md2: 173 frames, more than the body's 40"}},
        {"weapon with death frames",
         write("weapon.md2", Model(198)),
         {"weapon.md2: 198 frames, the game expects 173"}},
        {"weapon ending inside an animation",
         write("weapon.md2", Model(150)),
         {"weapon.md2: 150 frames, the game expects 173",
          "weapon.md2: 150 frames end inside the body's animation crstand (frames 135 to 153), "
          "which then runs partly without the weapon"}},
        {"weapon longer than the body",
         write("weapon.md2", Model(200)),
         {"weapon.md2: 200 frames, the game expects 173",
          "weapon.md2: 200 frames, more than the body's 198"}},
        {"too many vertices",
         write("tris.md2", Model(198, 2049)),
         {"tris.md2: 2049 vertices, above the game's limit of 2048"}},
        {"too many triangles",
         write("tris.md2", Model(198, 3, 4097)),
         {"tris.md2: 4097 triangles, above the game's limit of 4096"}},
        {"too many frames",
         write("tris.md2", Model(513)),
         {"tris.md2: 513 frames, the game expects 198",
          "tris.md2: 513 frames, above the game's limit of 512"}},
        {"too many skin names",
         write("weapon.md2", Model(173, 3, 1, 33)),
         {"weapon.md2: 33 skin names, above the game's limit of 32"}},
        {"24-bit skin",
         write("red.pcx", TrueColourSkin()),
         {"red.pcx: a 24-bit PCX: the game reads only 8-bit skins"}},
        {"24-bit weapon skin",
         write("weapon.pcx", TrueColourSkin()),
         {"weapon.pcx: a 24-bit PCX: the game reads only 8-bit skins"}},
        {"4-plane skin",
         write("red.pcx",
               [] {
                   Bytes b = TrueColourSkin();
                   // Byte 65 of a PCX header is the number of colour planes. Raising it from 3 to
                   // 4 makes the picture neither 8-bit nor 24-bit, so it gets another warning than
                   // the 24-bit rows and does not load either.
                   b[65] = 4;
                   return b;
               }()),
         {"red.pcx: not an 8-bit PCX, the game's only skin format"},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The row's index names its folder, case-0 for the first, so no row sees files left by
        // another. The subtraction works only because c is a reference into the array; a copy
        // would have an unrelated address.
        const std::string folder = std::string("case-") + std::to_string(&c - cases);
        WriteComplete(folder);
        c.Break(Dir, folder);
        const std::string path = (Dir.Path() / folder).string();
        std::vector<std::string> want;
        for (const std::string& w : c.Warnings)
            want.push_back("WARN " + path + "/" + w);

        const TRunResult r = RunToEnd(kTool, {"check", "--q2", path});
        EXPECT_EQ(WarnLines(r.Out), want) << r.Out;
        // The text before the number and the line end after it pin the whole count: "1 warning"
        // cannot match inside "11 warnings" or "1 warnings". Zero takes the plural too.
        const std::string count = std::to_string(want.size()) + " warning";
        EXPECT_NE(r.Out.find(" failed, " + count + (want.size() == 1 ? "\n" : "s\n")),
                  std::string::npos)
            << r.Out;
        EXPECT_EQ(r.Status, c.LoadFails ? 1 : 0) << r.Err;
        // The condition groups as (LoadFails or any warning) ? 1 : 0, so under --strict only the
        // complete folder still exits with 0.
        EXPECT_EQ(RunToEnd(kTool, {"check", "--strict", "--q2", path}).Status,
                  c.LoadFails || !want.empty() ? 1 : 0);
        // Without --q2 the check is the demo's alone.
        const TRunResult plain = RunToEnd(kTool, {"check", path});
        EXPECT_EQ(WarnLines(plain.Out), std::vector<std::string>{});
        EXPECT_EQ(plain.Status, c.LoadFails ? 1 : 0);
    }
}

// In a ZIP archive, a file of a model folder compressed in a way the game does not read (bzip2,
// which the demo reads, as libzip does) is a warning; stored and deflated ones are not. The
// model folder inside the archive, or the archive itself.
TEST_F(CheckQ2, AnArchivedFileTheGameCannotDecompressIsAWarning) {
    WriteComplete("hero");
    const auto files = [this](const std::string& prefix) {
        TCompressedFiles out;
        for (const std::string leaf :
             {"tris.md2", "weapon.md2", "red.pcx", "red_i.pcx", "weapon.pcx"}) {
            // Method 12 is bzip2, 8 deflated and 0 stored. One archive thus holds all three, and
            // the single expected warning shows that the other two pass.
            const std::uint16_t method = leaf == "tris.md2" ? 12 : leaf == "red.pcx" ? 8 : 0;
            out.push_back({method, {prefix + leaf, ReadFileBytes(Dir.Path() / "hero" / leaf)}});
        }
        return out;
    };
    const std::string inside = Dir.Write("pak1.pk3", MakeZipCompressed(files("players/hero/")));
    const std::string root = Dir.Write("hero.zip", MakeZipCompressed(files("")));
    // Target is what the tool is given and Folder is how the warning names the model folder. They
    // differ only in the first case, where the tool has to find players/hero inside the archive;
    // in the last, the archive's root is itself the model folder.
    const struct {
        std::string Target, Folder;
    } cases[] = {{inside, inside + "/players/hero"},
                 {inside + "/players/hero", inside + "/players/hero"},
                 {root, root}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const TRunResult r = RunToEnd(kTool, {"check", "--q2", c.Target});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(WarnLines(r.Out),
                  std::vector<std::string>{"WARN " + c.Folder +
                                           "/tris.md2: compressed with bzip2: the game reads "
                                           "only stored and deflated entries"})
            << r.Out;
        // The same bzip2 entry passes without a word here, because the demo can read it.
        const TRunResult plain = RunToEnd(kTool, {"check", c.Target});
        EXPECT_EQ(plain.Status, 0) << plain.Err;
        EXPECT_EQ(WarnLines(plain.Out), std::vector<std::string>{});
    }
}

// A roster file and an archive-free parent folder are checked the same way, per model folder.
TEST_F(CheckQ2, RosterFilesAndParentFoldersAreCheckedPerModelFolder) {
    // Only the second folder loses its icon, so the one expected warning also shows that the
    // intact folder beside it is not blamed.
    WriteComplete("players/hero");
    WriteComplete("players/other");
    std::filesystem::remove(Dir.Path() / "players/other/red_i.pcx");
    const std::string ini =
        Dir.Write("velkor.ini", "[Options]\nPath=" + (Dir.Path() / "players/").string() +
                                    "\n[Velkor]\np1=hero/red\np2=other/red\n");
    const std::string want = "WARN " + (Dir.Path() / "players/other/red.pcx").string() +
                             ": no icon red_i.pcx: the game's player menu leaves this skin out";
    // All three targets must give the same single line, with the same path. The temporary
    // directory also contains the roster file, and a second warning for the same folder would fail
    // the comparison.
    for (const std::string& target :
         {ini, Dir.Path().string(), (Dir.Path() / "players").string()}) {
        SCOPED_TRACE(target);
        const TRunResult r = RunToEnd(kTool, {"check", "--q2", target});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(WarnLines(r.Out), std::vector<std::string>{want}) << r.Out;
    }
    // An unknown option gives status 2, distinct from the 1 of a failed check, even though the
    // roster file and the other option are valid.
    EXPECT_EQ(RunToEnd(kTool, {"check", "--q2", "--bogus", ini}).Status, 2);
}

} // namespace
