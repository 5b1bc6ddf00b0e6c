// One fixed scene of players drawn by the main window's frame and compared pixel for pixel
// with the picture of it kept in tests/data: whatever is changed in how frames are drawn must
// leave every pixel as it was. The scene is drawn twice over: with the real players of
// ../shared/data/players against tests/data/fixed_scene.png (skipped without the shared data),
// and with the build's own sample players (build/players/) against
// tests/data/fixed_scene_sample.png, so that a clone without the shared data checks its frames
// too.
//
// The scene: the players (eight real ones, or the five samples) cycled into a roster of twelve,
// the tick source driven in fixed steps, the platform's generator from a fixed seed (so idle
// gestures come as they would), the status line at a fixed rate. Two moments, stacked top to
// bottom in the picture: the ring after some standing and gesturing, then after the selected
// player has turned, walked, struck a neighbour, been renamed, with the camera dragged and the
// debug boxes shown.
//
// When the picture differs, the frame drawn is kept as build/gl-artifacts/fixed_scene.png (or
// fixed_scene_sample.png). Remake a reference only for an intended change of the picture:
//   VELKOR_WRITE_REFERENCE=1 build/tests/gl_fixed_scene_test   (both; --gtest_filter for one)
#include "platform/bitmap.h"
#include "platform/key_codes.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "platform/random.h"
#include "support/game_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::GameTest;

constexpr int RosterSize = 12;
constexpr std::uint32_t Seed = 20240607;
const fs::path References = fs::path(VELKOR_SOURCE_DIR) / "tests" / "data";
const fs::path Artifacts = fs::path(VELKOR_BINARY_DIR) / "gl-artifacts";

class FixedScene : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::SetRandomSource(nullptr);
        platform::RandSeed(Seed);
    }
    // A roster of RosterSize entries below Players, cycling through List.
    template <std::size_t N>
    void LoadRoster(const fs::path& players, const testing_support::PlayerEntry (&list)[N]) {
        std::vector<std::string> entries;
        for (int i = 0; i < RosterSize; ++i) {
            const auto& p = list[static_cast<std::size_t>(i) % N];
            entries.push_back(std::string(p.Folder) + "/" + p.Skin);
        }
        Form->IniFileName = testing_support::WriteRosterIni(*Dir, (players / "").string(), entries);
        Form->LoadRoster();
        Form->Timer.reset(); // the rate shown stays the one set here, however long the test runs
        Form->Fps = 60;
    }
    // Count frames, each Milliseconds after the one before.
    void Frames(int count, int milliseconds) {
        for (int i = 0; i < count; ++i) {
            Tick += static_cast<std::uint32_t>(milliseconds);
            Form->RenderFrame();
        }
    }
    void Key(std::uint16_t key, bool down) {
        if (down)
            Form->GLFormKeyDown(key);
        else
            Form->GLFormKeyUp(key);
    }
    // Appends the colour buffer to Picture as RGB rows, top row first.
    void Capture() {
        const std::vector<std::uint8_t> rgba = ReadPixels();
        for (int y = H - 1; y >= 0; --y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c)
                    Picture.push_back(rgba[(static_cast<std::size_t>(y) * W + x) * 4 + c]);
    }
    void Save(const fs::path& file) const {
        fs::create_directories(file.parent_path());
        platform::SavePNG(file.string(), W, static_cast<int>(Picture.size() / (W * 3)),
                          Picture.data(), W * 3, 3, true);
    }

    // The two moments of the scene, appended to Picture.
    void DrawTheScene() {
        // The ring: stand loops, blends at uneven fractions of a model frame, idle gestures.
        Frames(40, 37);
        Capture();

        // The selected player turns left while walking towards the others, strikes the
        // neighbour it reaches, takes a longer name; the camera is dragged and the boxes are on.
        Key(platform::VK_LEFT, true);
        Key(platform::VK_UP, true);
        Frames(10, 23);
        Key(platform::VK_LEFT, false);
        Key(platform::VK_UP, false);
        Key(platform::VK_SPACE, true);
        Frames(1, 29);
        Key(platform::VK_SPACE, false);
        for (char c : std::string(" the brave"))
            Form->FormKeyPress(c);
        Form->GLFormMouseDown(platform::TMouseButton::mbLeft, 320, 240);
        Form->GLFormMouseMove(335, 228);
        Form->GLFormMouseUp();
        Key(platform::VK_INSERT, true);
        Frames(8, 41);
        Capture();
    }
    // Compares Picture with the reference picture Name, or (VELKOR_WRITE_REFERENCE) writes it.
    void ExpectTheReference(const std::string& name) {
        const fs::path reference = References / name;
        const fs::path artifact = Artifacts / name;
        if (std::getenv("VELKOR_WRITE_REFERENCE")) {
            Save(reference);
            GTEST_SKIP() << "wrote the reference " << reference;
        }

        ASSERT_TRUE(fs::exists(reference)) << reference << " is missing";
        platform::TBitmap expected;
        platform::LoadPicture(reference.string(), expected);
        ASSERT_EQ(expected.Width(), W);
        ASSERT_EQ(expected.Height() * W * 3, static_cast<int>(Picture.size()));
        long differing = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < expected.Height(); ++y) {
            const std::uint8_t* bgr = expected.ScanLine(y);
            const std::uint8_t* rgb = &Picture[static_cast<std::size_t>(y) * W * 3];
            for (int x = 0; x < W; ++x, bgr += 3, rgb += 3)
                if (bgr[2] != rgb[0] || bgr[1] != rgb[1] || bgr[0] != rgb[2]) {
                    if (differing++ == 0) firstX = x, firstY = y;
                }
        }
        std::error_code ec;
        if (differing != 0)
            Save(artifact);
        else
            fs::remove(artifact, ec); // no stale picture from an earlier failure
        EXPECT_EQ(differing, 0) << "pixels differ from " << reference << ", the first at ("
                                << firstX << ", " << firstY
                                << ") from the top; the frames drawn are in " << artifact;
    }

    std::vector<std::uint8_t> Picture; // RGB, rows top to bottom
};

TEST_F(FixedScene, FramesMatchTheReferencePixelForPixel) {
    VELKOR_REQUIRE_SHARED_DATA();
    LoadRoster(testing_support::SharedDataDir() / "players", testing_support::RealPlayers);
    DrawTheScene();
    ExpectTheReference("fixed_scene.png");
}

// The same scene with the build's own sample players, which every build writes.
TEST_F(FixedScene, SamplePlayersFramesMatchTheirReferencePixelForPixel) {
    const fs::path players = testing_support::SamplePlayersDir();
    if (players.empty()) GTEST_SKIP() << "build/players/ is absent: the build writes it";
    LoadRoster(players, testing_support::SamplePlayers);
    DrawTheScene();
    ExpectTheReference("fixed_scene_sample.png");
}

} // namespace
