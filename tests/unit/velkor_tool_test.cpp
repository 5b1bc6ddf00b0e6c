// velkor-tool, run as a program on small generated files: what it prints, its exit status, and
// what convert writes.
#include "models/file_formats.h"
#include "models/md2_writer.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "resources/pcx.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::TempDir;

using TResult = testing_support::TRunResult;

class VelkorTool : public ::testing::Test {
protected:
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
    static Bytes Model() {
        TMD2Description m;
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

    const std::string Tool = VELKOR_BINARY_DIR "/velkor-tool";
    TempDir Dir;
};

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

    const std::string bad = Dir.Write("bad.pcx", BadPCX());
    r = Run({"info", bad});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err.rfind("Image PCX incorrecte " + bad + ": ", 0), 0u) << r.Err;

    Bytes cut = Model();
    cut.resize(60);
    r = Run({"info", Dir.Write("cut.md2", cut)});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("cut.md2"), std::string::npos) << r.Err;

    EXPECT_EQ(Run({"info"}).Status, 2);
    EXPECT_EQ(Run({"frobnicate", md2}).Status, 2);
}

TEST_F(VelkorTool, CheckAModelFolder) {
    MakeModelFolder("hero");
    const std::string folder = (Dir.Path() / "hero").string();
    TResult r = Run({"check", folder});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("OK   " + folder + "/hero.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("OK   " + folder + "/weapon.pcx"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("hero_i.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("4 files checked, 0 failed"), std::string::npos) << r.Out;

    Dir.Write("hero/broken.pcx", BadPCX());
    std::filesystem::remove(Dir.Path() / "hero/weapon.md2");
    r = Run({"check", folder});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("FAIL " + folder + "/broken.pcx: Image PCX incorrecte " + folder +
                         "/broken.pcx: "),
              std::string::npos)
        << r.Err;
    EXPECT_NE(
        r.Err.find("FAIL " + folder + "/weapon.md2: Unable to open " + folder + "/weapon.md2\n"),
        std::string::npos)
        << r.Err;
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
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.ScanLine(y)[x] = static_cast<std::uint8_t>(20 + (16 * x + y) % 80);
    platform::TByteWriter w;
    img.SaveToStream(w);
    const Bytes good = w.Bytes();
    ASSERT_EQ(good.size(), 128u + 256 + 769);
    const auto cut = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + long(size));
    };
    Bytes noMarker = good;
    noMarker[128 + 256] = 0;
    Bytes shortData = good; // the last ten pixels' bytes gone, the palette block intact
    shortData.erase(shortData.begin() + 128 + 246, shortData.begin() + 128 + 256);

    const std::string marker = "no palette marker", early = "the pixel data ends early";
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
            EXPECT_NE(r.Err.find("WARN " + name + ": " + warning), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), long(c.Warnings.size())) << r.Err;
    }

    MakeModelFolder("hero");
    const std::string skin = Dir.Write("hero/hero.pcx", cut(1000));
    const TResult r = Run({"check", (Dir.Path() / "hero").string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("OK   " + skin), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("WARN " + skin + ": " + marker), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("4 files checked, 0 failed, 1 with warnings"), std::string::npos) << r.Out;
}

TEST_F(VelkorTool, CheckARosterINI) {
    MakeModelFolder("models/hero");
    const std::string path = (Dir.Path() / "models").string() + "/";
    const std::string ini = Dir.Write("roster.ini", "[Options]\nPath=" + path +
                                                        "\n[Velkor]\nOne=hero/hero\n"
                                                        "Skipped=no slash here\nEmpty=\n");
    TResult r = Run({"check", ini});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("OK   " + path + "hero/hero.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("4 files checked, 0 failed"), std::string::npos) << r.Out;

    const std::string bad = Dir.Write("bad.ini", "[Options]\nPath=" + path +
                                                     "\n[Velkor]\nOne=hero/hero\nTwo=hero/ghost\n");
    r = Run({"check", bad});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err,
              "FAIL " + path + "hero/ghost.pcx: Unable to open " + path + "hero/ghost.pcx\n");

    r = Run({"check", Dir.Write("none.ini", "[Options]\nPath=x\n")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("No player"), std::string::npos) << r.Err;

    // As the demo reads it: a relative Path below the INI's folder whatever the current folder,
    // every line of a repeated key, and a warning naming the key.
    MakeModelFolder("models/other");
    const std::string relative =
        Dir.Write("relative.ini", "[Options]\nPath=models/\n[Velkor]\np=hero/hero\np=other/hero\n");
    r = testing_support::RunToEnd(Tool, {"check", relative}, "/");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("OK   " + path + "other/hero.pcx"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("8 files checked, 0 failed"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err,
              "warning: " + relative +
                  ": the key \"p\" is repeated in [Velkor]; each of its lines is a player\n");
}

TEST_F(VelkorTool, ConvertBothWaysKeepsPixelsAndRefusesTooManyColours) {
    const std::string pcx = Dir.Write("skin.pcx", SkinPCX());
    const std::string png = (Dir.Path() / "skin.png").string();
    TResult r = Run({"convert", pcx, png});
    ASSERT_EQ(r.Status, 0) << r.Err;
    platform::TBitmap fromPng;
    platform::LoadPicture(png, fromPng);
    EXPECT_EQ(fromPng.PixelRGB(0, 0), 0xFF0000u);
    EXPECT_EQ(fromPng.PixelRGB(1, 0), 0x00FF00u);
    EXPECT_EQ(Run({"convert", pcx, png}).Status, 1); // never replaced without --force
    EXPECT_EQ(Run({"convert", "--force", pcx, png}).Status, 0);

    const std::string back = (Dir.Path() / "back.pcx").string();
    r = Run({"convert", png, back});
    ASSERT_EQ(r.Status, 0) << r.Err;
    platform::TBitmap fromPcx;
    platform::LoadPicture(back, fromPcx);
    EXPECT_EQ(fromPcx.PixelFormat(), platform::TPixelFormat::pf8bit);
    EXPECT_EQ(fromPcx.PixelRGB(0, 0), 0xFF0000u);
    EXPECT_EQ(fromPcx.PixelRGB(1, 0), 0x00FF00u);

    // 257 colours: one grey level per pixel, and one red.
    Bytes rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    rgb.insert(rgb.end(), {255, 0, 0});
    const std::string many = (Dir.Path() / "many.png").string();
    platform::SavePNG(many, 257, 1, rgb.data(), 257 * 3);
    r = Run({"convert", many, (Dir.Path() / "many.pcx").string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("more than 256 colours"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "many.pcx"));
    rgb.resize(256 * 3); // exactly 256 is fine
    platform::SavePNG(many, 256, 1, rgb.data(), 256 * 3, 3, true);
    EXPECT_EQ(Run({"convert", many, (Dir.Path() / "many.pcx").string()}).Status, 0);

    EXPECT_EQ(Run({"convert", pcx, (Dir.Path() / "out.bmp").string()}).Status, 1);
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
    EXPECT_NE(Run({"info", slith}).Err.find("WARN " + slith + ": no palette marker"),
              std::string::npos);
    const TResult info =
        Run({"info", (testing_support::SharedDataDir() / "players/potator/tris.md2").string()});
    EXPECT_NE(info.Out.find("vertices 305"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("frames 198"), std::string::npos) << info.Out;
}

} // namespace
