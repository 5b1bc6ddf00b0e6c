/*
 * Generates small players and rosters on disk and runs the main window's form over them without
 * real time or chance. The fixture first sets up the context, the folder, the caches and the file
 * formats, then replaces the random and tick sources, and only then makes the form. The loaders
 * write files into the temporary folder, point the form at the roster and load it; Advance then
 * moves the clock and runs a frame. Teardown goes backwards, so the form ends while what it uses
 * is still there.
 */
#include "support/game_fixture.h"

#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "models/md2_writer.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "resources/gl_textures.h"
#include "resources/pcx.h"

#include <array>
#include <fstream>

namespace testing_support {

std::vector<std::uint8_t> BoxModel(int frames, float half, float zLow, float zHigh,
                                   const std::vector<std::string>& skins,
                                   const std::vector<std::string>& frameNames) {
    TMD2Description m;
    m.SkinWidth = 8;
    m.SkinHeight = 8;
    m.Skins = skins;
    m.TexCoords = {{4, 4}};
    TMD2FrameDescription frame;
    // Vertices are stored as bytes, and a coordinate is byte * scale + translate. With half = 12,
    // byte 0 gives -12 and byte 255 gives 24 - 12 = 12.
    frame.Scale = {2 * half / 255, 2 * half / 255, (zHigh - zLow) / 255};
    frame.Translate = {-half, -half, zLow};
    // Bits 0, 1 and 2 of the corner's number choose the high side in x, y and z: corner 5 is high
    // in x and z, low in y.
    for (int i = 0; i < 8; ++i)
        frame.Vertices.push_back({static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                                  static_cast<std::uint8_t>(i & 2 ? 255 : 0),
                                  static_cast<std::uint8_t>(i & 4 ? 255 : 0), 0});
    // Corners are listed in order around each face, which is why 3 comes before 2; the split below
    // along the first and third corner depends on it.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // 6 faces, 2 triangles each, 2 windings each: 24 triangles.
    for (const auto& f : faces)
        for (const auto& t : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
            const auto v = [&](int k) { return static_cast<std::int16_t>(t[k]); };
            m.Triangles.push_back({{v(0), v(1), v(2)}, {0, 0, 0}});
            m.Triangles.push_back({{v(2), v(1), v(0)}, {0, 0, 0}});
        }
    for (int i = 0; i < frames; ++i) {
        m.Frames.push_back(frame);
        if (static_cast<std::size_t>(i) < frameNames.size())
            m.Frames.back().Name = frameNames[static_cast<std::size_t>(i)];
    }
    return WriteMD2(m);
}

std::vector<std::uint8_t> SolidPCX(std::uint32_t rgb) {
    platform::TBitmap skin;
    skin.SetPixelFormat(platform::TPixelFormat::pf8bit);
    skin.SetSize(8, 8);
    // No pixel is written here, so the picture shows entry 0 and counts on the new bitmap's pixels
    // being index 0.
    skin.Palette()[0] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb), 0};
    skin.SetPaletteSize(256);
    platform::TByteWriter out;
    TPCXImage::Encode(skin, out, false);
    return out.Bytes();
}

void WritePlayerFolder(const TempDir& dir, const std::string& folder,
                       const std::vector<std::string>& skins, std::uint32_t rgb) {
    dir.Write(folder + "/tris.md2", BoxModel(198, 12, -24, 24));
    dir.Write(folder + "/weapon.md2", BoxModel(198, 2, -2, 2));
    for (const std::string& skin : skins)
        dir.Write(folder + "/" + skin + ".pcx", SolidPCX(rgb));
    dir.Write(folder + "/weapon.pcx", SolidPCX(0x808080));
}

std::string WriteRosterIni(const TempDir& dir, const std::string& path,
                           const std::vector<std::string>& entries, const std::string& extra) {
    // Extra goes in as it stands, so it must end with its own newline, or the [Velkor] heading
    // would join its last line.
    std::string text = "[Options]\n";
    if (!path.empty()) text += "Path=" + path + "\n";
    text += extra;
    text += "[Velkor]\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += 'p' + std::to_string(i + 1) + '=' + entries[i] + '\n';
    return dir.Write("velkor.ini", text);
}

void GameTest::SetUp() {
    GLTest::SetUp();
    Dir = std::make_unique<TempDir>();
    Caches = std::make_unique<TSharedCaches>();
    RegisterFileFormats();
    // The same number comes back whatever range is asked for.
    platform::SetRandomSource([](int) { return 99; });
    platform::SetTickSource([this] { return Tick; });
    // Without this the first frame would measure its time from whatever tick an earlier test had
    // left.
    LastTick = Tick;
    ZFar = 500.0;
    ResizeViewport(W, H);
    Form = std::make_unique<TGLForm>();
    // Display lists need the current context, and the face comes from the form, so this follows
    // both.
    BuildFontLists(*Form->FontFace(), 32, 110);
    SetFixedGLState();
    glClearColor(0, 0, 0.5f, 0);
}

void GameTest::TearDown() {
    Form.reset();
    UnregisterFileFormats();
    Caches.reset();
    Dir.reset();
    // The tick source holds this fixture's address, so it must be gone before the fixture is
    // destroyed.
    platform::SetTickSource(nullptr);
    platform::SetRandomSource(nullptr);
    GLTest::TearDown();
}

void GameTest::LoadPlayers(int count, std::uint32_t rgb) {
    WritePlayerFolder(*Dir, "hero", {"red"}, rgb);
    // Joining an empty name gives the path its trailing separator. The same entry is repeated
    // count times; 0 gives a roster with no players.
    Form->IniFileName =
        WriteRosterIni(*Dir, (Dir->Path() / "").string(),
                       std::vector<std::string>(static_cast<std::size_t>(count), "hero/red"));
    Form->LoadRoster();
}

void GameTest::LoadEntries(const std::vector<std::string>& entries) {
    WritePlayerFolder(*Dir, "hero", {"red"}, 0xFF0000);
    WritePlayerFolder(*Dir, "other", {"green"}, 0x00FF00);
    Form->IniFileName = WriteRosterIni(*Dir, (Dir->Path() / "").string(), entries);
    Form->LoadRoster();
}

void GameTest::Advance(int milliseconds) {
    // The clock moves before the update, so the frame sees the new time. It is one frame however
    // long the step: Advance(100) from 1000 runs a single update at 1100.
    Tick += static_cast<std::uint32_t>(milliseconds);
    Form->UpdateFrame();
}

} // namespace testing_support
