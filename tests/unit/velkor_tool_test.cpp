// velkor-tool, run as a program on small generated files: what it prints, its exit status, and
// what convert writes.
#include "app/screenshot.h"
#include "models/file_formats.h"
#include "models/md2_writer.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "resources/pcx.h"
#include "support/picture_writers.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <pty.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

using TResult = testing_support::TRunResult;

class VelkorTool : public ::testing::Test {
protected:
    // A fatal assertion ends SetUp, and googletest then skips the test body, so a binary that was
    // not built gives one message instead of a failure at each run of it.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(Tool)) << Tool << " is not built";
        RegisterFileFormats();
    }
    void TearDown() override { UnregisterFileFormats(); }

    TResult Run(const std::vector<std::string>& args) {
        return testing_support::RunToEnd(Tool, args);
    }

    // A 2 x 1 skin whose pixels are palette entries 1 and 2 (red, green).
    static Bytes SkinPCX() {
        TPCXImage img;
        img.SetPixelFormat(platform::TPixelFormat::pf8bit);
        img.Palette()[1] = {255, 0, 0, 0};
        img.Palette()[2] = {0, 255, 0, 0};
        img.SetPaletteSize(256);
        img.SetSize(2, 1);
        img.ScanLine(0)[0] = 1;
        img.ScanLine(0)[1] = 2;
        platform::TByteWriter w;
        img.SaveToStream(w);
        return w.Bytes();
    }
    static Bytes BadPCX() {
        Bytes b = SkinPCX();
        b[1] = 3; // version 3
        return b;
    }
    // A two-frame model; Skin, when given, is the one skin name of its header.
    static Bytes Model(const std::string& skin = {}) {
        TMD2Description m;
        if (!skin.empty()) m.Skins.push_back(skin);
        m.SkinWidth = 2;
        m.SkinHeight = 1;
        m.TexCoords = {{0, 0}, {1, 0}, {2, 1}};
        m.Triangles = {{{0, 1, 2}, {0, 1, 2}}};
        m.Frames = {{"stand01", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}},
                    {"stand02", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}}};
        return WriteMD2(m);
    }
    // A model folder as the demo wants it, with a damaged icon that must not be looked at.
    void MakeModelFolder(const std::string& folder) {
        Dir.Write(folder + "/tris.md2", Model());
        Dir.Write(folder + "/weapon.md2", Model());
        Dir.Write(folder + "/Weapon.PCX", SkinPCX());
        Dir.Write(folder + "/hero.pcx", SkinPCX());
        Dir.Write(folder + "/hero_i.pcx", BadPCX());
    }

    // The macro must expand to a string literal, since it is joined to the program's name by
    // literal concatenation.
    const std::string Tool = VELKOR_BINARY_DIR "/velkor-tool";
    TempDir Dir;
};

// Covers the exit statuses of info: 0 with figures on stdout, 1 when a file cannot be loaded, 2
// when the command line itself is wrong.
TEST_F(VelkorTool, InfoPrintsFiguresOrTheLoadersMessage) {
    const std::string md2 = Dir.Write("tris.md2", Model());
    TResult r = Run({"info", md2});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("skin 2 x 1"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("vertices 3, texture coordinates 3, triangles 1"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("frames 2"), std::string::npos) << r.Out;

    r = Run({"info", Dir.Write("skin.pcx", SkinPCX())});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("2 x 1, 8 bits per pixel, palette of 256 colours"), std::string::npos)
        << r.Out;

    // rfind with position 0 can match at the start alone, so the test requires the message to
    // begin with the program's name and the loader's text, not merely to contain them.
    const std::string bad = Dir.Write("bad.pcx", BadPCX());
    r = Run({"info", bad});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err.rfind("velkor-tool: Image PCX incorrecte " + bad + ": ", 0), 0u) << r.Err;

    // An MD2 header takes 68 bytes, so 60 leave even the header incomplete. The message must still
    // name the file.
    Bytes cut = Model();
    cut.resize(60);
    r = Run({"info", Dir.Write("cut.md2", cut)});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("cut.md2"), std::string::npos) << r.Err;

    // A missing operand and an unknown command are both usage errors. The second is given a valid
    // model, so its status 2 cannot come from the file.
    EXPECT_EQ(Run({"info"}).Status, 2);
    EXPECT_EQ(Run({"frobnicate", md2}).Status, 2);
}

// After today's figures, which stay as they are, info lists the header's skin names, the
// frames as runs of their names, and the model's extent in frame 0 and over every frame.
TEST_F(VelkorTool, InfoListsSkinNamesFrameRunsAndBounds) {
    TMD2Description named;
    named.Skins = {"players/hero/hero.pcx", "players/hero/alt.pcx"};
    named.SkinWidth = named.SkinHeight = 4;
    named.TexCoords = {{0, 0}, {1, 0}, {2, 1}};
    named.Triangles = {{{0, 1, 2}, {0, 1, 2}}};
    const std::array<float, 3> scale{1, 1, 1}, translate{-10, 0, 0.5f};
    named.Frames = {{"stand01", scale, translate, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}},
                    {"stand02  ", scale, translate, {{0, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 20, 0}}},
                    {"pain101", scale, translate, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}}};
    const struct {
        const char* What;
        Bytes Model;
        std::string Tail; // what follows "frames N\n"
    } cases[] = {
        {"two skin names, two runs", WriteMD2(named),
         "  skin names:\n    players/hero/hero.pcx\n    players/hero/alt.pcx\n"
         "  frame runs:\n    stand, frames 0 to 1\n    pain1, frame 2\n"
         "  bounds of frame 0: x -9 to -3, y 2 to 8, z 3.5 to 9.5\n"
         "  bounds of all frames: x -10 to -3, y 2 to 8, z 3.5 to 20.5\n"},
        {"no skin name", Model(),
         "  skin names: none\n  frame runs:\n    stand, frames 0 to 1\n"
         "  bounds of frame 0: x 1 to 7, y 2 to 8, z 3 to 9\n"
         "  bounds of all frames: x 1 to 7, y 2 to 8, z 3 to 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string md2 = Dir.Write("info.md2", c.Model);
        const TResult r = Run({"info", md2});
        EXPECT_EQ(r.Status, 0) << r.Err;
        const std::size_t figures = r.Out.find(" bytes, frames ");
        ASSERT_NE(figures, std::string::npos) << r.Out;
        const std::size_t end = r.Out.find('\n', figures);
        EXPECT_EQ(r.Out.substr(end + 1), c.Tail);
    }
}

TEST_F(VelkorTool, CheckAModelFolder) {
    MakeModelFolder("hero");
    const std::string folder = (Dir.Path() / "hero").string();
    TResult r = Run({"check", folder});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("OK   " + folder + "/hero.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("OK   " + folder + "/weapon.pcx"), std::string::npos) << r.Out;
    // The damaged icon must not be mentioned at all, not even as a file that was passed over.
    EXPECT_EQ(r.Out.find("hero_i.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("4 files checked, 0 failed"), std::string::npos) << r.Out;

    // Two faults at once, of different kinds: a skin that does not load and a model that is gone.
    // Both must be reported in one run, which shows that check goes on after its first failure.
    Dir.Write("hero/broken.pcx", BadPCX());
    std::filesystem::remove(Dir.Path() / "hero/weapon.md2");
    r = Run({"check", folder});
    EXPECT_EQ(r.Status, 1);
    // The path appears twice because check puts it after FAIL and the loader's own message names
    // the file again.
    EXPECT_NE(r.Err.find("velkor-tool: FAIL " + folder + "/broken.pcx: Image PCX incorrecte " +
                         folder + "/broken.pcx: "),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("velkor-tool: FAIL " + folder + "/weapon.md2: Unable to open " + folder +
                         "/weapon.md2\n"),
              std::string::npos)
        << r.Err;
}

// check loads what the demo loads for a folder, and fails where it refuses one, with its own
// message; and it loads every model the model maker's keys show: F2's body skins, F3's weapons
// (weapon.md2, each w_*.md2) each with the skin its header names.
TEST_F(VelkorTool, CheckFailsWhereTheDemoOrItsKeysFail) {
    Bytes cut = Model();
    cut.resize(100);
    struct TCase {
        const char* What;
        std::vector<std::pair<std::string, Bytes>> Files; // beside tris.md2, weapon.md2
        std::string Failed;                               // the FAIL line after "FAIL FOLDER"
        std::string Ok;                                   // a file's OK line, after FOLDER
    } cases[] = {
        {"the weapon's skin only", {{"weapon.pcx", SkinPCX()}}, ": No skin in @", "/weapon.pcx"},
        {"a truncated w_bfg.md2",
         {{"weapon.pcx", SkinPCX()}, {"hero.pcx", SkinPCX()}, {"w_bfg.md2", cut}},
         "/w_bfg.md2: ",
         "/weapon.md2"},
        {"a weapon's header skin that does not load",
         {{"weapon.pcx", SkinPCX()},
          {"hero.pcx", SkinPCX()},
          {"w_rail.md2", Model("players/hero/w_rail.tga")},
          {"W_Rail.TGA", BadPCX()}},
         "/w_rail.tga: ",
         "/w_rail.md2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string folder = (Dir.Path() / "case" / std::to_string(&c - cases)).string();
        Dir.Write(folder + "/tris.md2", Model());
        Dir.Write(folder + "/weapon.md2", Model());
        for (const auto& [leaf, bytes] : c.Files)
            Dir.Write(folder + "/" + leaf, bytes);
        const auto named = [&](const std::string& text) {
            std::string out;
            for (const char ch : text)
                out += ch == '@' ? folder : std::string(1, ch);
            return out;
        };
        const TResult r = Run({"check", folder});
        EXPECT_EQ(r.Status, 1) << r.Out;
        EXPECT_NE(r.Err.find("velkor-tool: FAIL " + folder + named(c.Failed)), std::string::npos)
            << r.Err;
        EXPECT_NE(r.Out.find("OK   " + folder + c.Ok + "\n"), std::string::npos) << r.Out;
    }
}

// A damaged PCX that still loads, as hundreds of real skins do, is told apart by a warning
// line naming the file and the damage; what loads is unchanged and the status stays 0.
TEST_F(VelkorTool, DamagedPCXLoadsWithAWarning) {
    // 16 x 16 pixels of values 20 to 99, no two alike side by side: 256 data bytes, none of
    // them 12 (so a byte of pixel data read as the marker is never mistaken for it).
    TPCXImage img;
    img.SetPixelFormat(platform::TPixelFormat::pf8bit);
    img.SetPaletteSize(256);
    img.SetSize(16, 16);
    // Going right adds 16 modulo 80, so row 0 runs 20, 36, 52, 68, 84, 20 and so on. With no equal
    // neighbours there are no runs to pack, and values below 192 need no run prefix in PCX, hence
    // exactly one byte a pixel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.ScanLine(y)[x] = static_cast<std::uint8_t>(20 + (16 * x + y) % 80);
    platform::TByteWriter w;
    img.SaveToStream(w);
    const Bytes good = w.Bytes();
    // 128 bytes of header, 256 of pixels, then the marker and 768 bytes of palette: 1153 in all.
    // The offsets used below depend on this layout, so the test stops here if the writer packs
    // differently.
    ASSERT_EQ(good.size(), 128u + 256 + 769);
    const auto cut = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + long(size));
    };
    // Byte 384 is the marker, just after the last pixel. The pixels are whole, so one warning is
    // expected and not two.
    Bytes noMarker = good;
    noMarker[128 + 256] = 0;
    // Bytes 374 to 383 go, leaving 1143. The palette block keeps its distance from the end of the
    // file, so the marker is still found and only the pixel data is short.
    Bytes shortData = good; // the last ten pixels' bytes gone, the palette block intact
    shortData.erase(shortData.begin() + 128 + 246, shortData.begin() + 128 + 256);

    const std::string marker = "no palette marker", early = "the pixel data ends early";
    // The three cuts move the place 769 bytes before the end onto pixel data. For 897 bytes it is
    // byte 128, the first pixel, with value 20; for 1000 it is byte 231, with value 58; for 1152
    // it is byte 383, the last pixel, with value 35. None is 12, so both warnings are due.
    struct Case {
        const char* File;
        Bytes Content;
        std::vector<std::string> Warnings;
    } cases[] = {
        {"intact.pcx", good, {}},
        {"no marker.pcx", noMarker, {marker}},
        {"short data.pcx", shortData, {early}},
        {"cut after 897.pcx", cut(897), {marker, early}},
        {"cut after 1000.pcx", cut(1000), {marker, early}},
        {"one byte short.pcx", cut(good.size() - 1), {marker, early}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string name = Dir.Write(c.File, c.Content);
        const TResult r = Run({"info", name});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Out.find("16 x 16, 8 bits per pixel"), std::string::npos) << r.Out;
        for (const std::string& warning : c.Warnings)
            EXPECT_NE(r.Err.find("velkor-tool: WARN " + name + ": " + warning), std::string::npos)
                << r.Err;
        // Counting the line ends proves that stderr holds the expected warnings and nothing more;
        // for the intact file that means no output at all.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), long(c.Warnings.size())) << r.Err;
    }

    MakeModelFolder("hero");
    // Replaces the good skin that MakeModelFolder has just written. This cut gives two warnings,
    // yet the file still counts as OK among the four checked.
    const std::string skin = Dir.Write("hero/hero.pcx", cut(1000));
    const TResult r = Run({"check", (Dir.Path() / "hero").string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("OK   " + skin), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("velkor-tool: WARN " + skin + ": " + marker), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("1 player, 4 files checked, 0 failed, 2 warnings\n"), std::string::npos)
        << r.Out;
}

// Everything Tool writes, with Args, when its stdin, stdout and stderr are a new
// pseudo-terminal; and its exit status.
std::pair<std::string, int> RunOnATerminal(const std::string& tool,
                                           const std::vector<std::string>& args) {
    // The pointers refer to the strings of the caller, which outlive the exec. execv takes
    // pointers to non-const characters, hence the casts, and needs the null pointer that ends the
    // list.
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int master = -1;
    // The child gets the terminal's other end as its three standard streams, so the tool sees a
    // terminal where RunToEnd gives it none. If the exec fails, the child leaves with status 127
    // and does not run on as a second copy of the tests.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    // Reading comes before waitpid, because a child that fills the terminal's buffer would block
    // and never exit. An interrupted read is tried again. On Linux the end shows as a read error
    // once the child has closed its side, so another error ends the loop as the end of file does.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which no expected status can
    // match.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// check over many players counts the files done on one line of a terminal, rewritten in place
// and cleared at the end; on a pipe it writes nothing of it.
TEST_F(VelkorTool, CheckShowsItsProgressOnATerminalOnly) {
    // Three folders of four checked files each make the 12 of the counter and of the summary.
    for (const char* player : {"a", "b", "c"})
        MakeModelFolder(std::string("players/") + player);
    const std::string players = (Dir.Path() / "players").string();
    // On the terminal the summary is followed by a carriage return and a line feed, since the
    // terminal turns a line feed into both; that is why two more characters are taken from the
    // end. On the pipe a bare line feed follows.
    const std::string summary = "3 players, 12 files checked, 0 failed, 0 warnings";

    const auto [terminal, status] = RunOnATerminal(Tool, {"check", players});
    EXPECT_EQ(status, 0) << terminal;
    // The escape sequence erases from the cursor to the end of the line. The third string is the
    // final clearing: a counter has text between its carriage return and the escape, so it cannot
    // match by chance.
    for (const std::string count : {"\rvelkor-tool: check: 0 of 12 files\x1b[K",
                                    "\rvelkor-tool: check: 11 of 12 files\x1b[K", "\r\x1b[K"})
        EXPECT_NE(terminal.find(count), std::string::npos) << terminal;
    // The summary ends the output: no progress line is left after it.
    EXPECT_EQ(terminal.substr(terminal.size() - summary.size() - 2), summary + "\r\n") << terminal;

    const TResult pipe = Run({"check", players});
    EXPECT_EQ(pipe.Status, 0);
    EXPECT_EQ(pipe.Err, "");
    // Even one carriage return would show that progress leaked into the piped output.
    EXPECT_EQ(pipe.Out.find('\r'), std::string::npos) << pipe.Out;
    EXPECT_NE(pipe.Out.find(summary + "\n"), std::string::npos) << pipe.Out;
}

// A tree of many player folders (2,000, each its four files linked to one set) is checked
// whole, each folder reported, the folders listed counted on a terminal as the files are. (How
// long it takes, for 1,000 to 20,000 folders, is check_bench's.)
TEST_F(VelkorTool, CheckReportsEveryFolderOfABigTree) {
    constexpr int Count = 2000;
    MakeModelFolder("one");
    fs::remove(Dir.Path() / "one/hero_i.pcx");
    const fs::path players = Dir.Path() / "players";
    const auto folderOf = [&](int i) { return players / std::to_string(i); };
    for (int i = 0; i < Count; ++i) {
        const fs::path folder = folderOf(i);
        fs::create_directories(folder);
        for (const char* leaf : {"tris.md2", "weapon.md2", "Weapon.PCX", "hero.pcx"})
            fs::create_hard_link(Dir.Path() / "one" / leaf, folder / leaf);
    }
    const auto [out, status] = RunOnATerminal(Tool, {"check", players.string()});
    EXPECT_EQ(status, 0);
    for (const std::string count :
         {"0 of 2000 folders", "1999 of 2000 folders", "0 of 8000 files", "7999 of 8000 files"})
        EXPECT_NE(out.find("\rvelkor-tool: check: " + count + "\x1b[K"), std::string::npos)
            << count;
    EXPECT_NE(out.find("2000 players, 8000 files checked, 0 failed, 0 warnings\r\n"),
              std::string::npos)
        << out.substr(out.size() - std::min<std::size_t>(out.size(), 2000));
    // The lines written, each without the progress line drawn and cleared before it.
    std::set<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::size_t cleared = out.rfind("\x1b[K", end);
        const std::size_t start = cleared == std::string::npos || cleared < at ? at : cleared + 3;
        lines.insert(out.substr(start, end - start));
    }
    for (int i = 0; i < Count; ++i)
        ASSERT_TRUE(lines.count("OK   " + (folderOf(i) / "hero.pcx").string()))
            << "folder " << i << " is not reported";
}

TEST_F(VelkorTool, CheckARosterINI) {
    MakeModelFolder("models/hero");
    // The trailing slash matters: the messages expected below are this prefix joined directly to
    // the folder and skin names.
    const std::string path = (Dir.Path() / "models").string() + "/";
    // A player is given as folder/skin. The line without a slash and the empty one are passed over
    // without an error, so the count stays at the four files of the one real player.
    const std::string ini = Dir.Write("roster.ini", "[Options]\nPath=" + path +
                                                        "\n[Velkor]\nOne=hero/hero\n"
                                                        "Skipped=no slash here\nEmpty=\n");
    TResult r = Run({"check", ini});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("OK   " + path + "hero/hero.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("4 files checked, 0 failed"), std::string::npos) << r.Out;

    // The second player shares the folder of the first and lacks just its skin. Comparing the
    // whole of stderr shows that the missing skin is the one failure reported.
    const std::string bad = Dir.Write("bad.ini", "[Options]\nPath=" + path +
                                                     "\n[Velkor]\nOne=hero/hero\nTwo=hero/ghost\n");
    r = Run({"check", bad});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "velkor-tool: FAIL " + path + "hero/ghost.pcx: Unable to open " + path +
                         "hero/ghost.pcx\n");

    // A list that names no player is a failure, not a success with nothing checked.
    r = Run({"check", Dir.Write("none.ini", "[Options]\nPath=x\n")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("No player"), std::string::npos) << r.Err;

    const std::string big = Dir.Write("big.ini", "[Velkor]\nOne=hero/hero\n");
    // Extends the file to 1 GiB without writing that much data on file systems with sparse files.
    // The contents begin as a valid INI, so the refusal must come from the size.
    std::filesystem::resize_file(big, std::uintmax_t{1} << 30);
    r = Run({"check", big});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "velkor-tool: File too large " + big +
                         ": 1073741824 bytes, more than the 4194304 an INI file may have\n");

    // As the demo reads it: a relative Path below the INI's folder whatever the current folder,
    // every line of a repeated key, and a warning naming the key.
    MakeModelFolder("models/other");
    const std::string relative =
        Dir.Write("relative.ini", "[Options]\nPath=models/\n[Velkor]\np=hero/hero\np=other/hero\n");
    // Runs from the root folder, where models/ would not lead to the test's players. Finding them
    // proves that Path is taken from the INI's own folder.
    r = testing_support::RunToEnd(Tool, {"check", relative}, "/");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("OK   " + path + "other/hero.pcx"), std::string::npos) << r.Out;
    // Two players of four files each: had one line of the repeated key replaced the other, the
    // count would be 4.
    EXPECT_NE(r.Out.find("8 files checked, 0 failed"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err,
              "velkor-tool: warning: " + relative +
                  ": the key \"p\" is repeated in [Velkor]; each of its lines is a player\n");
}

// uv draws every triangle's edges in skin space, at the header's skin size, over the skin the
// player is drawn in (or on nothing with --no-skin): each pixel from one texture coordinate to
// the next is a line's, all else the skin's; an edge whose two vertices the triangles put in two
// places is a seam, in its own colour over the others.
TEST_F(VelkorTool, UvDrawsTheTrianglesEdgesAndSeams) {
    constexpr int Side = 16;
    constexpr std::uint32_t Skin = 0x0000C8, Edge = 0xFFFF00, Seam = 0xFF00FF;
    TPCXImage skin;
    skin.SetPixelFormat(platform::TPixelFormat::pf8bit);
    skin.Palette()[1] = {0, 0, 200, 0};
    skin.SetPaletteSize(256);
    skin.SetSize(Side, Side);
    for (int y = 0; y < Side; ++y)
        std::fill_n(skin.ScanLine(y), Side, std::uint8_t{1});
    platform::TByteWriter pcx;
    skin.SaveToStream(pcx);
    Dir.Write("uv/blue.pcx", pcx.Bytes());

    // A line of the picture: its ends (across, along or at 45 degrees) and its colour.
    struct TLine {
        int X0, Y0, X1, Y1;
        std::uint32_t Colour;
    };
    // Triangle 0 (vertices 0, 1, 2) at (1,1) (7,1) (1,7); triangle 1 (vertices 1, 3, 2) shares
    // its edge of vertices 1 and 2, beside it or apart. Lines are drawn in the order listed.
    const struct {
        const char* What;
        std::vector<TMD2TexCoord> Second; // triangle 1's corners
        std::vector<TLine> Lines;
    } cases[] = {
        {"one piece",
         {{7, 1}, {7, 7}, {1, 7}},
         {{1, 1, 7, 1, Edge},
          {1, 1, 1, 7, Edge},
          {7, 1, 1, 7, Edge},
          {7, 1, 7, 7, Edge},
          {7, 7, 1, 7, Edge}}},
        {"two pieces",
         {{9, 9}, {14, 9}, {9, 14}},
         {{1, 1, 7, 1, Edge},
          {1, 1, 1, 7, Edge},
          {9, 9, 14, 9, Edge},
          {14, 9, 9, 14, Edge},
          {7, 1, 1, 7, Seam},
          {9, 9, 9, 14, Seam}}},
    };
    for (const auto& c : cases)
        for (const bool onSkin : {true, false}) {
            SCOPED_TRACE(std::string(c.What) + (onSkin ? " over the skin" : " with --no-skin"));
            TMD2Description m;
            m.SkinWidth = m.SkinHeight = Side;
            m.TexCoords = {{1, 1}, {7, 1}, {1, 7}};
            m.TexCoords.insert(m.TexCoords.end(), c.Second.begin(), c.Second.end());
            m.Triangles = {{{0, 1, 2}, {0, 1, 2}}, {{1, 3, 2}, {3, 4, 5}}};
            m.Frames = {{"base",
                         {1, 1, 1},
                         {0, 0, 0},
                         {{0, 0, 0, 0}, {9, 0, 0, 0}, {0, 9, 0, 0}, {9, 9, 0, 0}}}};
            const std::string md2 = Dir.Write("uv/tris.md2", WriteMD2(m));
            const std::string out = (Dir.Path() / "layout.png").string();
            std::vector<std::string> args = {"uv", md2, "-o", out};
            if (!onSkin) args.push_back("--no-skin");
            const TResult r = Run(args);
            ASSERT_EQ(r.Status, 0) << r.Err;
            EXPECT_EQ(r.Out, out + "\n");

            // What a person should see: the skin (or nothing), then each line pixel by pixel.
            std::vector<std::uint64_t> want(Side * Side, onSkin ? (0xFFull << 24 | Skin) : 0);
            for (const TLine& l : c.Lines) {
                const int steps = std::max(std::abs(l.X1 - l.X0), std::abs(l.Y1 - l.Y0));
                for (int i = 0; i <= steps; ++i) {
                    const int x = l.X0 + (l.X1 - l.X0) / steps * i;
                    const int y = l.Y0 + (l.Y1 - l.Y0) / steps * i;
                    want[std::size_t(y * Side + x)] = 0xFFull << 24 | l.Colour;
                }
            }
            const testing_support::TRGBAPicture layout = testing_support::ReadRGBA(out);
            ASSERT_EQ(layout.Width, Side);
            ASSERT_EQ(layout.Height, Side);
            int wrong = 0;
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    const std::uint8_t* p = layout.At(x, y);
                    const std::uint64_t got = std::uint64_t{p[3]} << 24 |
                                              std::uint64_t{p[0]} << 16 | std::uint64_t{p[1]} << 8 |
                                              p[2];
                    // Off the lines of a transparent layout only the alpha counts.
                    const std::uint64_t w = want[std::size_t(y * Side + x)];
                    if (w == 0 ? p[3] == 0 : got == w) continue;
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got
                                      << ", not " << w;
                }
            EXPECT_EQ(wrong, 0);
        }

    // Bad input: a model that does not load fails (1) with its loader's one line; a bad
    // command line, OUT among it, is refused (2) with the usage; nothing is written.
    const std::string md2 = (Dir.Path() / "uv/tris.md2").string();
    const std::string out = (Dir.Path() / "bad.png").string();
    const std::string missing = (Dir.Path() / "missing.md2").string();
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Named; // in the first line on stderr
    } bad[] = {
        {{"uv", missing, "-o", out}, 1, missing},
        {{"uv", md2, "-o", (Dir.Path() / "none/x.png").string()}, 2, "-o"},
        {{"uv", md2, "-o", (Dir.Path() / "x.jpg").string()}, 2, "-o"},
        {{"uv", md2}, 2, "no -o"},
        {{"uv", md2, "-o", out, "--skin", "blue", "--no-skin"}, 2, "--no-skin"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.Args.back());
        const TResult r = Run(b.Args);
        EXPECT_EQ(r.Status, b.Status);
        const std::string first = r.Err.substr(0, r.Err.find('\n'));
        EXPECT_NE(first.find(b.Named), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("usage: velkor-tool uv") != std::string::npos, b.Status == 2) << r.Err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(VelkorTool, ConvertBothWaysKeepsPixelsAndRefusesTooManyColours) {
    const std::string pcx = Dir.Write("skin.pcx", SkinPCX());
    const std::string png = (Dir.Path() / "skin.png").string();
    TResult r = Run({"convert", pcx, png});
    // The following steps read this PNG, so a failed conversion stops the test here.
    ASSERT_EQ(r.Status, 0) << r.Err;
    platform::TBitmap fromPng;
    platform::LoadPicture(png, fromPng);
    EXPECT_EQ(fromPng.PixelRGB(0, 0), 0xFF0000u);
    EXPECT_EQ(fromPng.PixelRGB(1, 0), 0x00FF00u);
    // The file exists from the conversion above, so the same arguments that gave status 0 now give
    // 1; adding --force gives 0 again.
    EXPECT_EQ(Run({"convert", pcx, png}).Status, 1); // never replaced without --force
    EXPECT_EQ(Run({"convert", "--force", pcx, png}).Status, 0);

    const std::string back = (Dir.Path() / "back.pcx").string();
    r = Run({"convert", png, back});
    ASSERT_EQ(r.Status, 0) << r.Err;
    platform::TBitmap fromPcx;
    platform::LoadPicture(back, fromPcx);
    // The PNG must come back as an indexed picture, with its colours looked up through the new
    // palette.
    EXPECT_EQ(fromPcx.PixelFormat(), platform::TPixelFormat::pf8bit);
    EXPECT_EQ(fromPcx.PixelRGB(0, 0), 0xFF0000u);
    EXPECT_EQ(fromPcx.PixelRGB(1, 0), 0x00FF00u);

    // 257 colours: one grey level per pixel, and one red.
    Bytes rgb;
    // Grey levels have three equal components, so the pure red appended after them is a 257th
    // colour and not a repeat of one.
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    rgb.insert(rgb.end(), {255, 0, 0});
    const std::string many = (Dir.Path() / "many.png").string();
    platform::SavePNG(many, 257, 1, rgb.data(), 257 * 3);
    r = Run({"convert", many, (Dir.Path() / "many.pcx").string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("more than 256 colours"), std::string::npos) << r.Err;
    // A refused conversion must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "many.pcx"));
    // Dropping the last three bytes removes the red and leaves 256 pixels of 256 colours, the
    // largest number the palette can hold.
    rgb.resize(256 * 3); // exactly 256 is fine
    platform::SavePNG(many, 256, 1, rgb.data(), 256 * 3, 3, true);
    EXPECT_EQ(Run({"convert", many, (Dir.Path() / "many.pcx").string()}).Status, 0);

    // The source is the skin that converted well above, so the refusal comes from the
    // destination's extension.
    EXPECT_EQ(Run({"convert", pcx, (Dir.Path() / "out.bmp").string()}).Status, 1);
}

// A node as a refused write must leave it: its type, a device's number, a link's target, a
// folder's entries.
struct TNode {
    // The default values stand for a name with nothing behind it. Comparison goes member by
    // member, so two nodes are equal when type, device number, link target and sorted entries
    // agree. File contents are not recorded; tests that care about them read the bytes.
    mode_t Type = 0;
    dev_t Device = 0;
    std::string Target;
    std::vector<std::string> Entries;
    bool operator==(const TNode&) const = default;
};

TNode NodeAt(const fs::path& path) {
    TNode node;
    struct stat s {};
    // lstat looks at a link itself and not at what it leads to; with stat, a link replaced by a
    // copy of its target would go unnoticed.
    if (::lstat(path.c_str(), &s) != 0) return node;
    node.Type = s.st_mode & S_IFMT;
    node.Device = s.st_rdev;
    if (S_ISLNK(s.st_mode)) node.Target = fs::read_symlink(path).string();
    if (S_ISDIR(s.st_mode))
        for (const auto& e : fs::directory_iterator(path))
            node.Entries.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so two listings of the same folder compare
    // equal only after sorting.
    std::sort(node.Entries.begin(), node.Entries.end());
    return node;
}

// The writers a user meets: render -o, thumbnail (which writes in place), convert with and
// without --force (both the PNG writer and the PCX one), and F12's screenshot, which takes the
// first free velkor-NNNN.png of a folder by TStagedFile::Link.
struct TWriter {
    const char* What;
    const char* Leaf;              // the destination's name in its folder
    std::vector<std::string> Args; // velkor-tool's, the destination to follow; none: F12's
};

std::vector<TWriter> Writers(const std::string& player, const std::string& pcx,
                             const std::string& png) {
    return {
        {"render -o", "out.png", {"render", player, "--size", "16x16", "-o"}},
        {"thumbnail", "out.png", {"thumbnail", "--size", "16", player + "/tris.md2"}},
        {"convert --force to PNG", "out.png", {"convert", "--force", pcx}},
        {"convert to PNG", "out.png", {"convert", pcx}},
        {"convert --force to PCX", "out.pcx", {"convert", "--force", png}},
        {"convert to PCX", "out.pcx", {"convert", png}},
        {"F12's screenshot", "velkor-0001.png", {}},
    };
}

// Runs the writer onto Path; a screenshot's failure comes back as status 1 and its message.
TResult Write(const std::string& tool, const TWriter& writer, const std::string& path) {
    // SaveScreenshot is given the folder alone, so Path must carry the name that it will try by
    // itself. The picture is 2 x 2 pixels of three bytes, 6 bytes a row.
    if (writer.Args.empty()) {
        const std::uint8_t rgb[12] = {};
        try {
            SaveScreenshot(fs::path(path).parent_path().string(), 2, 2, rgb, 6);
            return TResult{0, "", ""};
        } catch (const std::exception& e) {
            // The exception is put in the form of a program's result, with a line end added, so
            // that the caller can check both kinds of writer in the same way. The program's name
            // is the one part missing from the message.
            return TResult{1, "", std::string(e.what()) + "\n"};
        }
    }
    std::vector<std::string> args = writer.Args;
    args.push_back(path);
    return testing_support::RunToEnd(tool, args, {}, std::chrono::seconds(30));
}

// Every writer refuses a destination that is not a regular file, names it with the reason, and
// leaves it and its folder as they were; none opens it (a FIFO's reader gets nothing).
TEST_F(VelkorTool, WritesReplaceOnlyRegularFiles) {
    MakeModelFolder("hero");
    const std::string pcx = Dir.Write("skin.pcx", SkinPCX());
    const std::string png = (Dir.Path() / "skin.png").string();
    // The two writers to PCX need a PNG as their source.
    ASSERT_EQ(Run({"convert", pcx, png}).Status, 0);

    // The table below keeps references to these strings, so they must be named variables that live
    // as long as it does.
    const std::string notRegular = "not a regular file", dangling = "a dangling symbolic link";
    struct TDestination {
        const char* What;
        const std::string& Why;
        // Makes the node at Path; false when this system does not let the test make one.
        std::function<bool(const fs::path&)> Make;
    };
    const TDestination destinations[] = {
        {"a character device", notRegular,
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
        {"a FIFO", notRegular, [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"a socket", notRegular,
         [](const fs::path& p) {
             sockaddr_un address{};
             // The address starts zeroed and one byte less than its size is copied, so the path
             // stays terminated. bind creates the node, and closing the socket leaves it in the
             // folder.
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const bool bound =
                 ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         }},
        {"a folder", notRegular,
         [](const fs::path& p) {
             fs::create_directory(p);
             // The file inside gives the folder an entry, so that emptying or replacing it would
             // show in the comparison of nodes.
             std::ofstream(p / "inside") << "kept";
             return true;
         }},
        {"a symbolic link to a FIFO", notRegular,
         [](const fs::path& p) {
             // The link holds a relative name, which is resolved from its own folder. The FIFO is
             // put there too, where the loop over the folder finds it and opens a reader.
             return ::mkfifo((p.parent_path() / "fifo").c_str(), 0600) == 0 &&
                    ::symlink("fifo", p.c_str()) == 0;
         }},
        {"a dangling symbolic link", dangling,
         [](const fs::path& p) { return ::symlink("nowhere.png", p.c_str()) == 0; }},
    };
    const fs::path folder = Dir.Path() / "out";
    // Six writers onto six kinds of destination give 36 cases. The folder is rebuilt for each, so
    // one case cannot affect the next.
    for (const TWriter& w : Writers((Dir.Path() / "hero").string(), pcx, png))
        for (const TDestination& d : destinations) {
            SCOPED_TRACE(std::string(w.What) + " onto " + d.What);
            fs::remove_all(folder);
            fs::create_directory(folder);
            const fs::path path = folder / w.Leaf;
            // Making a device node usually needs privileges. Such a case is reported as not tested
            // and does not fail.
            if (!d.Make(path)) {
                std::cout << "not tested: " << w.What << " onto " << d.What << ": "
                          << std::strerror(errno) << "\n";
                continue;
            }
            // A reader on every FIFO, so that a writer that opened one would not block.
            std::vector<int> readers;
            // Opening for reading without blocking succeeds even when there is no writer yet.
            // is_fifo follows links, so a link to a FIFO gets a reader as well.
            for (const auto& e : fs::directory_iterator(folder))
                if (e.is_fifo())
                    readers.push_back(::open(e.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            // Taken after the node is made and before the writer runs. The folder's own entries
            // are compared too, so a temporary file left behind would be noticed.
            const TNode before = NodeAt(folder);
            const TNode node = NodeAt(path);

            const TResult r = Write(Tool, w, path.string());
            EXPECT_EQ(r.Status, 1) << r.Err;
            EXPECT_EQ(r.Err.rfind(
                          w.Args.empty() ? "Unable to write " : "velkor-tool: Unable to write ", 0),
                      0u)
                << r.Err;
            EXPECT_NE(r.Err.find(path.string() + ": " + d.Why + "\n"), std::string::npos) << r.Err;
            EXPECT_TRUE(NodeAt(path) == node) << "the destination was changed";
            EXPECT_TRUE(NodeAt(folder) == before) << "the folder's entries changed";
            for (const int reader : readers) {
                char byte;
                // With no writer the read gives 0, and with a writer that sent nothing it gives
                // -1; a result of 1 means that a byte arrived.
                EXPECT_LE(::read(reader, &byte, 1), 0) << "a FIFO was written to";
                ::close(reader);
            }
        }
}

// A file replaced keeps its permission bits, named directly or through a link to another
// folder (where the new file is staged apart): a private file stays private.
TEST_F(VelkorTool, AReplacedFileKeepsItsMode) {
    MakeModelFolder("hero");
    const std::string pcx = Dir.Write("skin.pcx", SkinPCX());
    const std::string png = (Dir.Path() / "skin.png").string();
    ASSERT_EQ(Run({"convert", pcx, png}).Status, 0);
    const fs::path out = Dir.Path() / "out", elsewhere = Dir.Path() / "elsewhere";
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    const std::string old = "private";
    for (const TWriter& w : Writers((Dir.Path() / "hero").string(), pcx, png)) {
        const bool replaces = !w.Args.empty() && (w.Args[0] == "render" || w.Args[1] == "--force");
        if (!replaces) continue;
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(std::string(w.What) + (linked ? " through a link" : ""));
            for (const fs::path& f : {out, elsewhere}) {
                fs::remove_all(f);
                fs::create_directory(f);
            }
            const fs::path target = (linked ? elsewhere : out) / w.Leaf;
            std::ofstream(target) << old;
            fs::permissions(target, owner);
            if (linked) fs::create_symlink(target, out / w.Leaf);
            const TResult r = Write(Tool, w, (out / w.Leaf).string());
            EXPECT_EQ(r.Status, 0) << r.Err;
            EXPECT_NE(ReadFileBytes(target), Bytes(old.begin(), old.end())) << "not replaced";
            EXPECT_EQ(fs::status(target).permissions(), owner);
        }
    }
}

// Replacing through a symbolic link writes the link's final target, whole, and the link stays
// as it was; without --force the target is an existing file, left alone. A link another user
// owns in a sticky world-writable folder is not followed.
TEST_F(VelkorTool, AWriteThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    MakeModelFolder("hero");
    const std::string pcx = Dir.Write("skin.pcx", SkinPCX());
    const std::string player = (Dir.Path() / "hero").string();
    const fs::path out = Dir.Path() / "out", elsewhere = Dir.Path() / "elsewhere";
    const std::string link = (out / "link.png").string(), old = "the target's older bytes";
    struct TLinks {
        const char* What;
        std::vector<std::pair<const char*, std::string>> Links; // in out/: name, what it holds
        fs::path Target;
    };
    const TLinks cases[] = {
        {"a link to a file beside it", {{"link.png", "real.png"}}, out / "real.png"},
        {"a link to a file of another folder",
         {{"link.png", (elsewhere / "real.png").string()}},
         elsewhere / "real.png"},
        {"a link to a link to a file",
         {{"link.png", "hop.png"}, {"hop.png", "../elsewhere/real.png"}},
         elsewhere / "real.png"},
    };
    const std::pair<const char*, std::vector<std::string>> writers[] = {
        {"render -o", {"render", player, "--size", "16x16", "-o", link}},
        {"thumbnail", {"thumbnail", "--size", "16", player + "/tris.md2", link}},
        {"convert --force", {"convert", "--force", pcx, link}},
    };
    // The names of out/ and elsewhere/ with what the links hold.
    const auto nodes = [&] { return std::pair{NodeAt(out), NodeAt(elsewhere)}; };
    for (const auto& [what, args] : writers)
        for (const TLinks& c : cases) {
            SCOPED_TRACE(std::string(what) + " through " + c.What);
            for (const fs::path& f : {out, elsewhere}) {
                fs::remove_all(f);
                fs::create_directory(f);
            }
            for (const auto& [name, target] : c.Links)
                fs::create_symlink(target, out / name);
            std::ofstream(c.Target) << old;
            const auto before = nodes();
            std::vector<TNode> links;
            for (const auto& l : c.Links)
                links.push_back(NodeAt(out / l.first));

            TResult r = Run({"convert", pcx, link});
            EXPECT_EQ(r.Status, 1);
            EXPECT_NE(r.Err.find("file exists"), std::string::npos) << r.Err;
            EXPECT_EQ(ReadFileBytes(c.Target), Bytes(old.begin(), old.end()));

            r = Run(args);
            EXPECT_EQ(r.Status, 0) << r.Err;
            for (std::size_t i = 0; i < links.size(); ++i)
                EXPECT_TRUE(NodeAt(out / c.Links[i].first) == links[i]) << "a link was changed";
            EXPECT_TRUE(nodes() == before) << "a name was added or removed";
            platform::TBitmap written;
            EXPECT_NO_THROW(platform::LoadPicture(c.Target.string(), written));
            EXPECT_EQ(written.Width(), args[0] == "convert" ? 2 : 16);
        }

    // A sticky world-writable folder, as /tmp is, and a link in it that another user owns.
    if (::geteuid() != 0) {
        std::cout << "not tested: a link of another user in a sticky folder (needs root)\n";
        return;
    }
    const fs::path shared = Dir.Path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string target = Dir.Write("target.png", old), theirs = (shared / "x.png").string();
    fs::create_symlink(target, theirs);
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0) << std::strerror(errno);
    const TResult r = Run({"convert", "--force", pcx, theirs});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "velkor-tool: Unable to write " + theirs +
                         ": a symbolic link of another user in a sticky folder\n");
    EXPECT_EQ(ReadFileBytes(target), Bytes(old.begin(), old.end()));
    EXPECT_EQ(fs::read_symlink(theirs), target);
}

} // namespace

namespace {

TEST_F(VelkorTool, EveryRealPlayerFolderChecksOK) {
    VELKOR_REQUIRE_SHARED_DATA();
    for (const auto& e :
         std::filesystem::directory_iterator(testing_support::SharedDataDir() / "players")) {
        if (!e.is_directory()) continue;
        const TResult r = Run({"check", e.path().string()});
        EXPECT_EQ(r.Status, 0) << e.path() << "\n" << r.Out << r.Err;
    }
    const std::string slith =
        (testing_support::SharedDataDir() / "players/slith/slith.pcx").string();
    EXPECT_NE(Run({"info", slith}).Err.find("velkor-tool: WARN " + slith + ": no palette marker"),
              std::string::npos);
    const TResult info =
        Run({"info", (testing_support::SharedDataDir() / "players/potator/tris.md2").string()});
    EXPECT_NE(info.Out.find("vertices 305"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("frames 198"), std::string::npos) << info.Out;
    // Its twenty animations as twenty runs, stand01 to death308.
    for (const char* run :
         {"\n  frame runs:\n    stand, frames 0 to 39\n    run, frames 40 to 45\n",
          "\n    death3, frames 190 to 197\n  bounds of frame 0: "})
        EXPECT_NE(info.Out.find(run), std::string::npos) << info.Out;
}

} // namespace
