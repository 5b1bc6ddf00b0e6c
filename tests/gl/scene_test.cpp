// The main window's frame drawn in a real GL context and read back: the hidden count in the
// status line, the radar, the selected player's place, the debug boxes and the fog.
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/q2_player.h"
#include "support/game_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using testing_support::GameTest;

struct TRGB {
    int r = 0, g = 0, b = 0;
};

class Scene : public GameTest {
protected:
    TPlayerSlot& Slot(int i) { return Form->Roster[static_cast<std::size_t>(i)]; }
    void Place(int i, float x, float y) {
        Slot(i).X = x;
        Slot(i).Y = y;
    }
    void NoTags() {
        for (TPlayerSlot& slot : Form->Roster)
            slot.Tag.SetName("");
    }
    // A frame after 400 ms, past the models' first blend out of their origin.
    void Render() {
        Tick += 400;
        Form->RenderFrame();
        Pixels = ReadPixels();
    }
    // (x, y) with y counted down from the top of the window.
    TRGB At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(H - 1 - y) * W + x) * 4;
        return {Pixels[i], Pixels[i + 1], Pixels[i + 2]};
    }
    template <class Pred> int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pred(At(x, y)) ? 1 : 0;
        return n;
    }
    // Whether a pixel within one of (x, y) satisfies pred (points at pixel corners may fall
    // on either side).
    template <class Pred> bool Near(int x, int y, Pred pred) const {
        return Count(x - 1, y - 1, x + 2, y + 2, pred) > 0;
    }
    // Like Count, of the pixels that also differ from the frame before, the same pose and view
    // drawn with one thing changed: what that thing alone draws, whatever else the frame holds.
    template <class Pred>
    int CountChanged(const std::vector<std::uint8_t>& before, int x0, int y0, int x1, int y1,
                     Pred pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(H - 1 - y) * W + x) * 4;
                n += pred(At(x, y)) && !std::equal(&Pixels[i], &Pixels[i] + 3, &before[i]);
            }
        return n;
    }
    std::vector<std::uint8_t> Pixels;
};

bool IsWhite(TRGB p) {
    return p.r == 255 && p.g == 255 && p.b == 255;
}
bool IsRed(TRGB p) {
    return p.r > 150 && p.g < 40 && p.b < 80;
}
bool IsBlue(TRGB p) {
    return p.b > 200 && p.r < 40 && p.g < 40;
}
bool IsGreen(TRGB p) {
    return p.g > 10;
}

TEST_F(Scene, StatusLineCountsThePlayersTheFrustumHid) {
    LoadPlayers(8);
    // Three players behind the camera, which sits about 200 units behind the first player.
    Place(5, 450, 0);
    Place(6, 450, 60);
    Place(7, 100, -420);
    Form->StatusText = "Velkor - 60 fps (16 ms)";
    Render();
    EXPECT_EQ(Form->HiddenCount, 3);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Slot(i).Visible, i < 5) << i;

    // The status line is the same white pixels as that text drawn alone at (2, 12).
    const std::vector<std::uint8_t> frame = Pixels;
    for (const char* text :
         {"Velkor - 60 fps (16 ms) 3 of 8 hidden", "Velkor - 60 fps (16 ms) 2 of 8 hidden"}) {
        SCOPED_TRACE(text);
        glClear(GL_COLOR_BUFFER_BIT);
        SetOrtho();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        Form->DrawText(2, 12, text);
        Pixels = ReadPixels();
        int differing = 0, white = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 320; ++x) {
                const std::size_t i = (static_cast<std::size_t>(H - 1 - y) * W + x) * 4;
                const bool want = IsWhite({Pixels[i], Pixels[i + 1], Pixels[i + 2]});
                const bool got = IsWhite({frame[i], frame[i + 1], frame[i + 2]});
                white += want;
                differing += want != got;
            }
        EXPECT_GT(white, 200);
        if (text[24] == '3')
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 10);
    }
}

TEST_F(Scene, NothingIsDrawnWithoutARoster) {
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Form->RenderFrame();
    EXPECT_EQ(Form->FrameCount, 0);
    EXPECT_EQ(ReadPixel(320, 240), 0x00FF00FFu);
}

TEST_F(Scene, EveryFrameIsCountedEvenWithoutTimeElapsed) {
    LoadPlayers(1);
    Form->RenderFrame();
    Form->RenderFrame();
    EXPECT_EQ(Form->FrameCount, 2);
}

TEST_F(Scene, RadarShowsTheOthersAroundTheSelectedPlayer) {
    LoadPlayers(4);
    // The selected player stands at (100, 0) facing -x; its right is +y.
    Place(1, -100, 0);  // 200 ahead: 20 radar pixels above the centre
    Place(2, 100, 100); // 100 to the right: 10 pixels right of the centre
    Place(3, 450, 0);   // behind the camera: hidden, still on the radar 35 pixels below
    NoTags();
    Render();
    ASSERT_FALSE(Slot(3).Visible);

    // The radar is 64 x 48 pixels with its lower-left corner at (5, 5) counted from the bottom;
    // its centre is 32 pixels from its left edge and 36 below its top edge, 17 above the
    // window's bottom.
    const int cx = 5 + 32, cy = H - 1 - 17;
    EXPECT_TRUE(Near(cx, cy, IsBlue)) << "the selected player";
    EXPECT_TRUE(Near(cx, cy - 20, IsRed)) << "ahead";
    EXPECT_TRUE(Near(cx + 10, cy, IsRed)) << "to the right";
    EXPECT_FALSE(Near(cx - 10, cy, IsRed)) << "nothing to the left";
    EXPECT_EQ(Count(5, cy + 2, 5 + 64, H - 5, IsRed), 0) << "350 behind lies beyond the edge (120)";

    // The backdrop halves the clear colour (0, 0, 128) inside the radar and only there.
    const TRGB inside = At(10, H - 10), outside = At(80, H - 10);
    EXPECT_NEAR(inside.b, outside.b / 2, 2);
    EXPECT_EQ(inside.r, 0);
    EXPECT_NEAR(outside.b, 128, 1);
    EXPECT_NEAR(At(5 + 63, H - 5 - 48).b, 64, 2) << "the radar's top-right pixel";
    EXPECT_NEAR(At(5 + 64, H - 5 - 48).b, 128, 1) << "right of it";
    EXPECT_NEAR(At(5 + 63, H - 5 - 49).b, 128, 1) << "above it";
}

TEST_F(Scene, SelectedPlayerIsDrawnInTheMiddleOfTheLowerHalfWhateverTheCamera) {
    LoadPlayers(1);
    NoTags();
    for (float yaw : {0.0f, 90.0f, -135.0f}) {
        SCOPED_TRACE(yaw);
        Form->CameraYaw = yaw;
        Render();
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (IsRed(At(x, y))) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        ASSERT_GT(n, 2000);
        EXPECT_NEAR(static_cast<double>(sx) / n, 320, 8);
        EXPECT_GT(static_cast<double>(sy) / n, 240);
        EXPECT_LT(static_cast<double>(sy) / n, 360);
    }
}

TEST_F(Scene, NameTagsFaceTheViewerWhateverTheCamera) {
    LoadPlayers(1);
    TNameTag& own = Slot(0).Tag;
    const std::string name = own.Name;
    struct Case {
        float yaw, pitch;
    };
    const Case cases[] = {{0, 0}, {90, 0}, {-135, 0}, {0, 20}, {45, -15}};
    int first = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
        Form->CameraYaw = c.yaw;
        Form->CameraPitch = c.pitch;
        Render();
        // The same pose and view again without the name: the tag is what the name alone
        // changes, in its green (the shadows, tinted by what is bound, have none). An empty
        // name that still drew a tag would change nothing.
        own.SetName("");
        Form->RenderFrame(); // no time has passed: the pose stays
        const std::vector<std::uint8_t> untagged = ReadPixels();
        own.SetName(name);
        const auto tag = [](TRGB p) { return p.g > 60; };
        const int n = CountChanged(untagged, 0, 0, W, H, tag);
        if (!first) first = n;
        EXPECT_GT(n, 300);
        EXPECT_NEAR(n, first, first / 5) << "seen face-on, never edge-on";
        EXPECT_GT(CountChanged(untagged, W / 2 - 40, H / 2, W / 2 + 40, H, tag), n * 9 / 10)
            << "below the centre";
    }
}

TEST_F(Scene, DebugBoxesOnlyWhileSwitchedOn) {
    LoadPlayers(2);
    NoTags();
    Render();
    const std::vector<std::uint8_t> plain = Pixels;
    // The boxes are what the switch alone changes, in their green: the same pose is drawn again
    // (no time passes) with the switch on, then off.
    const auto green = [](TRGB p) { return p.g > 100 && p.r < 60; };
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Form->ShowBoxes = on;
        Form->RenderFrame();
        Pixels = ReadPixels();
        if (on)
            EXPECT_GT(CountChanged(plain, 0, 0, W, H, green), 500);
        else
            EXPECT_EQ(CountChanged(plain, 0, 0, W, H, green), 0) << "a box stayed";
    }
}

TEST_F(Scene, FogDarkensADistantPlayerTowardsTheFogColour) {
    LoadEntries({"hero/red", "other/green"});
    NoTags();
    struct Seen {
        double g, b;
    };
    auto look = [&](float x, float y) {
        Place(1, x, y);
        Render();
        EXPECT_TRUE(Slot(1).Visible);
        double g = 0, b = 0;
        int n = 0;
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px)
                if (const TRGB p = At(px, py); IsGreen(p) && p.r == 0) {
                    g += p.g;
                    b += p.b;
                    ++n;
                }
        EXPECT_GT(n, 50);
        return Seen{g / n, b / n};
    };
    const Seen nearby = look(40, 60);     // about 250 from the eye
    const Seen distant = look(-180, 150); // about 450 from the eye
    EXPECT_LT(distant.g, nearby.g / 3);
    EXPECT_LT(std::abs(distant.b - 128), std::abs(nearby.b - 128));
    EXPECT_GT(distant.b, 100);
}

} // namespace
