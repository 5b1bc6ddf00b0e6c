// The model maker's controls in the main window's frame, drawn offscreen and read back: F2 to F8
// change what is seen of the selected player and of nothing else, and wrap both ways; what F4
// to F8 show is velkor-tool render's picture of the same frame; the wheel keeps the camera
// between its limits; F1's panel comes and goes; a notice lasts two seconds.
#include "app/notice.h"
#include "gl/gl_binding.h"
#include "models/frame_runs.h"
#include "models/q2_player.h"
#include "platform/key_codes.h"
#include "platform/messages.h"
#include "platform/picture.h"
#include "platform/random.h"
#include "support/game_fixture.h"
#include "support/xvfb_harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
namespace vk = platform;

const std::string kTool = VELKOR_BINARY_DIR "/velkor-tool";

struct TBox {
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; // window pixels, y from the top, X1 and Y1 past the end

    bool Holds(int x, int y) const { return x >= X0 && x < X1 && y >= Y0 && y < Y1; }
};

// The notice's strip, across the whole window, and the radar.
constexpr TBox kNoticeStrip{0, NoticeTop, 640, NoticeTop + NoticeHeight};
constexpr TBox kRadar{5, 480 - 5 - 48, 5 + 64, 480 - 5};

bool IsRed(const std::uint8_t* p) {
    return p[0] > 150 && p[1] < 40 && p[2] < 80;
}

class ModelMaker : public GameTest {
protected:
    void KeyDown(std::uint16_t key, bool shift = false) {
        Form->ShiftHeld = shift;
        std::uint16_t k = key;
        Form->GLFormKeyDown(k);
        Form->ShiftHeld = false;
    }
    TPlayerSlot& Selected() { return Form->Roster[static_cast<std::size_t>(Form->Current)]; }
    TQ2Player& Player() { return *Selected().Player; }

    // The frame as the window draws it, no time passing (RenderFrame), read back.
    std::vector<std::uint8_t> Frame() {
        Form->RenderFrame();
        return ReadPixels();
    }
    // The scene alone (what the window draws before its overlays), the way velkor-tool render
    // starts it: no texture bound, so that the first shadow is untinted.
    std::vector<std::uint8_t> Scene() {
        glBindTexture(GL_TEXTURE_2D, 0);
        const TCamera camera =
            BeginScene(Selected(), Form->CameraYaw, Form->CameraPitch, Form->CameraDistance);
        CullPlayers(camera, Form->Roster);
        DrawScene(camera, Form->Roster, Form->Current, Form->Slices);
        return ReadPixels();
    }
    const std::uint8_t* At(const std::vector<std::uint8_t>& pixels, int x, int y) const {
        return &pixels[(static_cast<std::size_t>(H - 1 - y) * W + x) * 4];
    }
    bool Differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x,
                 int y) const {
        return !std::equal(At(a, x, y), At(a, x, y) + 3, At(b, x, y));
    }
    // Pixels that differ inside Box, and outside it and the notice's strip.
    std::pair<long, long> Changes(const std::vector<std::uint8_t>& a,
                                  const std::vector<std::uint8_t>& b, TBox box) const {
        long inside = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Differs(a, b, x, y)) {
                    if (box.Holds(x, y))
                        ++inside;
                    else if (!kNoticeStrip.Holds(x, y))
                        ++outside;
                }
        return {inside, outside};
    }
    // The pixels of the other players (bodies, weapons, shadows, tags) in this frame: where the
    // frame changes when one of them is taken out of sight, each in turn (the status line, the
    // notice's strip and the radar left out). One at a time, so that each shadow is still
    // tinted by a player drawn before it (all of them wear the same grey weapon skin).
    std::vector<bool> OthersPixels() {
        const std::vector<std::uint8_t> all = Frame();
        std::vector<bool> pixels(static_cast<std::size_t>(W) * H, false);
        for (std::size_t i = 0; i < Form->Roster.size(); ++i) {
            if (static_cast<int>(i) == Form->Current) continue;
            TPlayerSlot& other = Form->Roster[i];
            other.X += 100000;
            const std::vector<std::uint8_t> without = Frame();
            other.X -= 100000;
            for (int y = kNoticeStrip.Y1; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (!kRadar.Holds(x, y) && Differs(all, without, x, y))
                        pixels[static_cast<std::size_t>(y) * W + x] = true;
        }
        return pixels;
    }
    // Where the selected player, its weapon, shadow and tag can show: the window rectangle
    // around a block 80 x 80 x 90 units about its origin, seen by this frame's camera, and 8
    // pixels more on each side.
    TBox SelectedBox() {
        const TCamera camera =
            BeginScene(Selected(), Form->CameraYaw, Form->CameraPitch, Form->CameraDistance);
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[4] = {Selected().X + (corner & 1 ? 40.0 : -40.0),
                                 Selected().Y + (corner & 2 ? 40.0 : -40.0),
                                 corner & 4 ? 50.0 : -40.0, 1};
            double eye[4] = {}, clip[4] = {};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    eye[r] += camera.ModelView[c * 4 + r] * p[c];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    clip[r] += camera.Projection[c * 4 + r] * eye[c];
            const double x = (clip[0] / clip[3] + 1) / 2 * W;
            const double y = (1 - clip[1] / clip[3]) / 2 * H;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        return {std::max(static_cast<int>(x0) - 8, 0), std::max(static_cast<int>(y0) - 8, 0),
                std::min(static_cast<int>(x1) + 9, W), std::min(static_cast<int>(y1) + 9, H)};
    }

    // Runs velkor-tool render with Args, W x H, from the demo's camera, into the scratch folder;
    // its picture, as RGBA rows bottom first like ReadPixels.
    std::vector<std::uint8_t> Rendered(std::vector<std::string> args) {
        const std::string out = (Dir->Path() / "render.png").string();
        args.insert(args.begin(), "render");
        args.insert(args.end(), {"--view", "demo", "--size",
                                 std::to_string(W) + "x" + std::to_string(H), "-o", out});
        const TRunResult r = RunToEnd(kTool, args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        platform::TBitmap picture;
        platform::LoadPicture(out, picture);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(W) * H * 4, 0);
        for (int y = 0; y < picture.Height() && y < H; ++y)
            for (int x = 0; x < picture.Width() && x < W; ++x) {
                const std::uint32_t rgb = picture.PixelRGB(x, y);
                std::uint8_t* p = &rgba[(static_cast<std::size_t>(H - 1 - y) * W + x) * 4];
                p[0] = static_cast<std::uint8_t>(rgb >> 16);
                p[1] = static_cast<std::uint8_t>(rgb >> 8);
                p[2] = static_cast<std::uint8_t>(rgb);
            }
        return rgba;
    }
    long Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
        long n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += Differs(a, b, x, y);
        return n;
    }
};

// The maker's folder: body skins amber, red (the roster's), w_bfg (a body skin by SkinFiles'
// rule) and zinc, beside an icon and the weapon skin, which are none; weapon.md2, a grey plate
// on the body's head, and the visible weapons w_axe.md2 (a wider plate of 173 frames, whose
// header names a skin the folder lacks: weapon.pcx) and w_bfg.md2 (a wider and taller one, whose
// header's W_BFG.PCX is the folder's w_bfg.pcx).
void WriteMakersFolder(const TempDir& dir) {
    dir.Write("maker/tris.md2", BoxModel(198, 12, -24, 24));
    dir.Write("maker/weapon.md2", BoxModel(198, 16, 24, 28, {"players/maker/weapon.pcx"}));
    dir.Write("maker/w_axe.md2", BoxModel(173, 20, 24, 32, {"players/maker/w_gone.pcx"}));
    dir.Write("maker/w_bfg.md2", BoxModel(198, 24, 24, 36, {"players\\maker\\W_BFG.PCX"}));
    dir.Write("maker/amber.pcx", SolidPCX(0xFFA000));
    dir.Write("maker/red.pcx", SolidPCX(0xFF0000));
    dir.Write("maker/red_i.pcx", SolidPCX(0x00FF00));
    dir.Write("maker/w_bfg.pcx", SolidPCX(0x0000FF));
    dir.Write("maker/zinc.pcx", SolidPCX(0xB0B0B0));
    dir.Write("maker/weapon.pcx", SolidPCX(0x808080));
}

// Each key, pressed again and again on the selected player: the notice after each press, the
// last one bringing back what the case started from. The cases follow each other in order.
TEST_F(ModelMaker, EachKeyChangesTheSelectedPlayerAloneAndWrapsBothWays) {
    WriteMakersFolder(*Dir);
    // The maker's player is the last one drawn, so that no other shadow takes its tint from it
    // (TShadowTint: each shadow is tinted by the skin drawn before it).
    LoadEntries({"hero/red", "other/green", "maker/red"});
    KeyDown(vk::VK_PRIOR);
    ASSERT_EQ(Form->Current, 2);
    Advance(400); // past the models' first blend out of their origin

    const auto animations = [](int from, int step) {
        std::vector<std::string> notices;
        for (int i = 1; i <= AnimHalted; ++i) {
            const int a = ((from + step * i) % AnimHalted + AnimHalted) % AnimHalted;
            const TAnimation& row = Animations[static_cast<std::size_t>(a)];
            notices.push_back("animation " + std::to_string(a + 1) + " of 20: " + row.Name +
                              ", frame " + std::to_string(row.FirstFrame) + " (1 of " +
                              std::to_string(row.FrameCount()) + ")");
        }
        return notices;
    };
    const auto frames = [](const char* prefix, int step) {
        std::vector<std::string> notices;
        for (int i = 1; i <= 40; ++i) {
            const int f = ((step * i) % 40 + 40) % 40;
            notices.push_back(std::string(prefix) + "stand, frame " + std::to_string(f) + " (" +
                              std::to_string(f + 1) + " of 40)");
        }
        return notices;
    };
    struct Case {
        const char* what;
        std::uint16_t key;
        bool shift;
        std::vector<std::string> notices;
        long seen; // pixels each press changes at least (the box models' frames are all alike)
    };
    const Case cases[] = {
        {"F2",
         vk::VK_F2,
         false,
         {"skin w_bfg (3 of 4)", "skin zinc (4 of 4)", "skin amber (1 of 4)", "skin red (2 of 4)"},
         50},
        {"Shift+F2",
         vk::VK_F2,
         true,
         {"skin amber (1 of 4)", "skin zinc (4 of 4)", "skin w_bfg (3 of 4)", "skin red (2 of 4)"},
         50},
        {"F3",
         vk::VK_F3,
         false,
         {"weapon w_axe.md2 with weapon.pcx (2 of 4)", "weapon w_bfg.md2 with W_BFG.PCX (3 of 4)",
          "no weapon (4 of 4)", "weapon weapon.md2 with weapon.pcx (1 of 4)"},
         50},
        {"Shift+F3",
         vk::VK_F3,
         true,
         {"no weapon (4 of 4)", "weapon w_bfg.md2 with W_BFG.PCX (3 of 4)",
          "weapon w_axe.md2 with weapon.pcx (2 of 4)",
          "weapon weapon.md2 with weapon.pcx (1 of 4)"},
         50},
        {"F4", vk::VK_F4, false, animations(AnimStand, 1), 0},
        {"Shift+F4", vk::VK_F4, true, animations(AnimStand, -1), 0},
        {"F5", vk::VK_F5, false, {"the ring's animation: stand, frame 2 (3 of 40)"}, 0},
        {"F6",
         vk::VK_F6,
         false,
         {"paused: stand, frame 2 (3 of 40)", "running: stand, frame 2 (3 of 40)"},
         0},
        {"F8", vk::VK_F8, false, frames("paused: ", 1), 0},
        {"F7", vk::VK_F7, false, frames("paused: ", -1), 0},
        {"Shift+F8",
         vk::VK_F8,
         true,
         {"speed 2x: stand, frame 0 (1 of 40)", "speed 4x: stand, frame 0 (1 of 40)",
          "speed 4x: stand, frame 0 (1 of 40)"},
         0},
        {"Shift+F7",
         vk::VK_F7,
         true,
         {"speed 2x: stand, frame 0 (1 of 40)", "speed 1x: stand, frame 0 (1 of 40)",
          "speed 0.5x: stand, frame 0 (1 of 40)", "speed 0.25x: stand, frame 0 (1 of 40)",
          "speed 0.25x: stand, frame 0 (1 of 40)"},
         0},
        {"F10",
         vk::VK_F10,
         false,
         {"view textured with wireframe (2 of 4)", "view wireframe (3 of 4)",
          "view shaded (4 of 4)", "view textured (1 of 4)"},
         50},
        {"Shift+F10",
         vk::VK_F10,
         true,
         {"view shaded (4 of 4)", "view wireframe (3 of 4)",
          "view textured with wireframe (2 of 4)", "view textured (1 of 4)"},
         50},
        {"F11", vk::VK_F11, false, {"normals shown", "normals hidden"}, 20},
        {"Shift+F9", vk::VK_F9, true, {"bounding box shown", "bounding box hidden"}, 50},
    };
    // Stand at frame 2 after 400 ms; F8 and F7 count from frame 0, which F8's case reaches
    // first by stepping there.
    ASSERT_EQ(Player().Frame, 2);
    const TBox box = SelectedBox();
    const std::vector<bool> others = OthersPixels();
    ASSERT_GT(std::count(others.begin(), others.end(), true), 1000);
    const auto othersChanged = [&](const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b) {
        long n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += others[static_cast<std::size_t>(y) * W + x] && Differs(a, b, x, y);
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key == vk::VK_F8 && !c.shift) {
            KeyDown(vk::VK_F7), KeyDown(vk::VK_F7); // to frame 0, paused
            ASSERT_EQ(Player().Frame, 0);
        }
        const std::vector<std::uint8_t> start = Frame();
        std::vector<std::uint8_t> before = start;
        for (std::size_t i = 0; i < c.notices.size(); ++i) {
            SCOPED_TRACE(i);
            KeyDown(c.key, c.shift);
            EXPECT_EQ(Form->Notice.Text, c.notices[i]);
            const std::vector<std::uint8_t> after = Frame();
            const auto [inside, outside] = Changes(before, after, box);
            EXPECT_EQ(outside, 0) << "pixels changed away from the selected player";
            EXPECT_EQ(othersChanged(before, after), 0) << "another player's pixels changed";
            EXPECT_GE(inside, c.seen) << "the selected player looks the same";
            before = after;
        }
        EXPECT_EQ(Changes(start, before, box), (std::pair<long, long>{0, 0}))
            << "the last press does not bring back the start";
    }
    EXPECT_TRUE(Player().Paused);
    EXPECT_EQ(Player().ChosenAnimation(), -1);
    EXPECT_EQ(Player().SpeedStep(), SlowestSpeedStep);
    for (int i = 0; i < 2; ++i) {
        const TPlayerSlot& other = Form->Roster[static_cast<std::size_t>(i)];
        EXPECT_FALSE(other.Player->Paused);
        EXPECT_EQ(other.Player->SpeedStep(), 0);
        EXPECT_EQ(other.View, TModelView::Textured);
    }
}

// A model of 231 frames whose frames past the table's are named as two runs: F4 goes on past
// the twentieth animation to each run, Shift+F4 comes back, and the frame keys step within a run;
// the notice names the run and the model's own frame. The first frames are named as Quake names
// them, so the animations' notices name their frames too.
TEST_F(ModelMaker, TheAnimationKeyReachesEveryFramePastTheTable) {
    std::vector<std::string> names;
    for (const TAnimation& a : Animations)
        for (int f = a.FirstFrame; f <= a.LastFrame && f < AnimFrames[AnimHalted]; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%02d", a.Name, f - a.FirstFrame + 1);
            names.emplace_back(name);
        }
    for (int i = 1; i <= 30; ++i)
        names.push_back("extra" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    for (const char* tail : {"tail01", "tail02", "tail03"})
        names.emplace_back(tail);
    ASSERT_EQ(names.size(), 231u);
    WriteMakersFolder(*Dir);
    Dir->Write("maker/tris.md2", BoxModel(231, 12, -24, 24, {}, names));
    LoadEntries({"maker/red"});
    for (int i = 0; i < AnimHalted - 1; ++i)
        KeyDown(vk::VK_F4);
    EXPECT_EQ(Form->Notice.Text, "animation 20 of 22: death3, frame 190 \"death301\" (1 of 8)");
    KeyDown(vk::VK_F4);
    EXPECT_EQ(Form->Notice.Text, "animation 21 of 22: extra, frame 198 \"extra01\" (1 of 30)");
    EXPECT_TRUE(Player().FramesChosen());
    for (int step = 1; step <= 31; ++step)
        Advance(180);
    EXPECT_EQ(Player().Frame, 199) << "looped within the run";
    KeyDown(vk::VK_F4);
    EXPECT_EQ(Form->Notice.Text, "animation 22 of 22: tail, frame 228 \"tail01\" (1 of 3)");
    KeyDown(vk::VK_F7);
    EXPECT_EQ(Form->Notice.Text, "paused: tail, frame 230 \"tail03\" (3 of 3)");
    EXPECT_GT(Player().Body.Vertices.at(0).z, -25) << "the body is drawn at its own frame";
    KeyDown(vk::VK_F4);
    EXPECT_EQ(Form->Notice.Text, "animation 1 of 22: stand, frame 0 \"stand01\" (1 of 40)");
    KeyDown(vk::VK_F4, true);
    KeyDown(vk::VK_F8);
    EXPECT_EQ(Form->Notice.Text, "paused: tail, frame 229 \"tail02\" (2 of 3)");
    KeyDown(vk::VK_F5);
    EXPECT_FALSE(Player().FramesChosen());
    EXPECT_EQ(Form->Notice.Text, "the ring's animation: stand, frame 0 \"stand01\" (1 of 40)");
}

// Shift+F8 doubles the selected player's speed: twice the frames in the same time, while the
// others keep theirs.
TEST_F(ModelMaker, TheSpeedKeysScaleTheSelectedPlayersClock) {
    LoadPlayers(2);
    KeyDown(vk::VK_F8, true);
    EXPECT_EQ(Form->Notice.Text, "speed 2x: stand, frame 0 (1 of 40)");
    Advance(180 * 5);
    EXPECT_EQ(Player().Frame, 10);
    EXPECT_EQ(Form->Roster[1].Player->Frame, 5);
    KeyDown(vk::VK_F7, true);
    KeyDown(vk::VK_F7, true);
    Advance(180 * 4);
    EXPECT_EQ(Player().Frame, 12);
}

// Shift+F11: the selected player and the next one side by side, facing the camera, which looks
// at the middle between them; the second in step with the first, whatever it was doing, frame
// and blend, through the animation keys; again, both back on the ring where they were.
TEST_F(ModelMaker, SideBySideTwoPlayersStandInStepAndGoBack) {
    LoadPlayers(2);
    Selected().Tag.SetName("");
    Form->Roster[1].Tag.SetName("");
    Advance(180 * 3 + 40);
    Form->Roster[1].Player->SetAnimation(AnimPain2);
    std::vector<std::pair<float, float>> ring;
    for (const TPlayerSlot& slot : Form->Roster)
        ring.emplace_back(slot.X, slot.Y);
    const float angle0 = Form->Roster[0].Angle, angle1 = Form->Roster[1].Angle;
    const int secondsFrame = Form->Roster[1].Player->Frame;

    KeyDown(vk::VK_F11, true);
    ASSERT_TRUE(Form->Comparison.has_value());
    EXPECT_EQ(Form->Notice.Text.rfind("side by side: ", 0), 0u) << Form->Notice.Text;
    const TPlayerSlot &a = Form->Roster[0], &b = Form->Roster[1];
    EXPECT_NEAR(std::hypot(a.X - b.X, a.Y - b.Y), 56, 1e-3);
    EXPECT_NEAR((a.X + b.X) / 2, ring[0].first, 1e-3);
    EXPECT_NEAR((a.Y + b.Y) / 2, ring[0].second, 1e-3);
    EXPECT_EQ(a.Angle, angle0 + 180);
    EXPECT_EQ(b.Angle, angle0 + 180);
    const auto inStep = [&] {
        const TQ2Player &p = *a.Player, &q = *b.Player;
        EXPECT_EQ(q.Frame, p.Frame);
        EXPECT_EQ(q.FrameTime, p.FrameTime);
        const auto pose = [](const TQ2Model& m) {
            std::vector<float> v;
            for (const TVector3& c : m.Vertices)
                v.insert(v.end(), {c.x, c.y, c.z});
            return v;
        };
        EXPECT_EQ(pose(q.Body), pose(p.Body)) << "the same pose, to the bit";
    };
    Form->RenderFrame();
    inStep();
    KeyDown(vk::VK_F10);
    Form->RenderFrame();
    EXPECT_EQ(b.View, TModelView::TexturedWireframe) << "the second in the first's view";
    KeyDown(vk::VK_F4, true); // death3, to be seen past a blend
    Advance(180 * 2 + 70);
    ASSERT_GT(a.Player->FrameTime, 0);
    inStep();
    // Both in the window's picture, as large, the first on the left half, the second on the
    // right.
    const std::vector<std::uint8_t> side = Frame();
    const auto redIn = [&](int x0, int x1) {
        long n = 0;
        for (int y = kNoticeStrip.Y1; y < H; ++y)
            for (int x = x0; x < x1; ++x)
                n += !kRadar.Holds(x, y) && IsRed(At(side, x, y));
        return n;
    };
    EXPECT_GT(redIn(0, W / 2), 500);
    EXPECT_GT(redIn(W / 2, W), 500);
    EXPECT_NEAR(static_cast<double>(redIn(0, W / 2)), static_cast<double>(redIn(W / 2, W)),
                redIn(0, W / 2) * 0.2);

    KeyDown(vk::VK_F11, true);
    EXPECT_FALSE(Form->Comparison.has_value());
    EXPECT_EQ(Form->Notice.Text, "back to the ring");
    for (std::size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(Form->Roster[i].X, ring[i].first);
        EXPECT_EQ(Form->Roster[i].Y, ring[i].second);
    }
    EXPECT_EQ(a.Angle, angle0);
    EXPECT_EQ(b.Angle, angle1);
    EXPECT_EQ(b.Player->Animation, AnimPain2) << "the second's own animation back";
    EXPECT_EQ(b.View, TModelView::Textured) << "and its own view";
    EXPECT_EQ(b.Player->Frame, secondsFrame);
    EXPECT_NE(b.Player->Frame, a.Player->Frame);
}

// velkor A B --compare: the window starts with them side by side.
TEST_F(ModelMaker, CompareOnTheCommandLineStartsSideBySide) {
    Form->CompareAtStart = true;
    LoadPlayers(2);
    ASSERT_TRUE(Form->Comparison.has_value());
    EXPECT_EQ(Form->Comparison->First, 0);
    EXPECT_EQ(Form->Comparison->Second, 1);
    EXPECT_EQ(Form->Roster[1].Angle, Form->Roster[0].Angle);
}

// The keys act on the selected player, each player keeps what was chosen for it, and without
// a roster they do nothing.
TEST_F(ModelMaker, ChoicesStayWithTheirPlayer) {
    for (std::uint16_t key :
         {vk::VK_F2, vk::VK_F3, vk::VK_F4, vk::VK_F5, vk::VK_F6, vk::VK_F7, vk::VK_F8})
        KeyDown(key);
    EXPECT_EQ(Form->Notice.Text, "");

    WriteMakersFolder(*Dir);
    LoadEntries({"maker/red", "maker/red"});
    KeyDown(vk::VK_F2);
    KeyDown(vk::VK_F3);
    KeyDown(vk::VK_F4);
    KeyDown(vk::VK_F6);
    KeyDown(vk::VK_NEXT);
    KeyDown(vk::VK_F3, true);
    const TQ2Player& first = *Form->Roster[0].Player;
    const TQ2Player& second = *Form->Roster[1].Player;
    EXPECT_EQ(fs::path(first.Body.SkinName).filename(), "w_bfg.pcx");
    EXPECT_EQ(fs::path(first.Weapon.ModelName).filename(), "w_axe.md2");
    EXPECT_EQ(first.ChosenAnimation(), AnimRun);
    EXPECT_TRUE(first.Paused);
    EXPECT_EQ(fs::path(second.Body.SkinName).filename(), "red.pcx");
    EXPECT_EQ(second.Weapon.ModelName, "") << "no weapon";
    EXPECT_EQ(second.Weapon.TriangleCount(), 0);
    EXPECT_EQ(second.ChosenAnimation(), -1);
    EXPECT_FALSE(second.Paused);
}

// A skin or weapon that does not load is passed over for the next one, said at the end of the
// notice, its loader's message on stderr; when none other loads, the player keeps what it wore.
TEST_F(ModelMaker, AFileThatDoesNotLoadIsPassedOver) {
    WriteMakersFolder(*Dir);
    Dir->Write("maker/amber.pcx", std::string("not a picture"));
    Dir->Write("maker/w_axe.md2", std::string("not a model"));
    LoadEntries({"maker/red"});
    struct Case {
        std::uint16_t key;
        bool shift;
        std::string notice, failed;
    };
    const Case cases[] = {
        {vk::VK_F2, true, "skin zinc (4 of 4); amber.pcx does not load", "amber.pcx"},
        {vk::VK_F3, false, "weapon w_bfg.md2 with W_BFG.PCX (3 of 4); w_axe.md2 does not load",
         "w_axe.md2"},
        {vk::VK_F2, false, "skin red (2 of 4); amber.pcx does not load", "amber.pcx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        testing::internal::CaptureStderr();
        KeyDown(c.key, c.shift);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Form->Notice.Text, c.notice);
        EXPECT_EQ(err.rfind(platform::ProgramName() + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.failed), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }

    // Nothing else loads: the skin worn stays. (A file held already is not read again: the
    // weapon's W_BFG.PCX would still give the body its w_bfg.pcx, so the weapon goes first.)
    KeyDown(vk::VK_F3);
    ASSERT_EQ(Form->Notice.Text, "no weapon (4 of 4)");
    for (const char* skin : {"maker/w_bfg.pcx", "maker/zinc.pcx"})
        Dir->Write(skin, std::string("damaged"));
    testing::internal::CaptureStderr();
    KeyDown(vk::VK_F2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Form->Notice.Text, "skin red (2 of 4); w_bfg.pcx, zinc.pcx, amber.pcx do not load");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
    EXPECT_EQ(fs::path(Player().Body.SkinName).filename(), "red.pcx");
    EXPECT_GT(Player().Body.TriangleCount(), 0);
}

// A new skin or weapon takes the pose the player has, mid-blend too: the same vertices as
// before, to the bit.
TEST_F(ModelMaker, ASkinOrWeaponChangeKeepsThePose) {
    const fs::path players = fs::path(VELKOR_BINARY_DIR) / "players";
    if (!fs::is_directory(players / "ranger"))
        GTEST_SKIP() << "the build's sample players are not there";
    Form->IniFileName = WriteRosterIni(*Dir, (players / "").string(), {"ranger/ranger"});
    Form->LoadRoster();
    Advance(180 * 3 + 77);
    Player().SetAnimation(AnimAttack); // blends on from the step under way
    Advance(50);
    ASSERT_GT(Player().FrameTime, 0);
    const auto pose = [](const TQ2Model& m) {
        std::vector<float> v;
        for (const TVector3& p : m.Vertices)
            v.insert(v.end(), {p.x, p.y, p.z});
        return v;
    };
    const std::vector<float> body = pose(Player().Body), weapon = pose(Player().Weapon);
    ASSERT_FALSE(weapon.empty());
    KeyDown(vk::VK_F2);
    EXPECT_EQ(Form->Notice.Text, "skin arctic (1 of 2)");
    EXPECT_EQ(pose(Player().Body), body);
    KeyDown(vk::VK_F3);
    EXPECT_EQ(Form->Notice.Text, "no weapon (2 of 2)");
    KeyDown(vk::VK_F3);
    EXPECT_EQ(Form->Notice.Text, "weapon weapon.md2 with weapon.pcx (1 of 2)");
    EXPECT_EQ(pose(Player().Weapon), weapon);
}

// A chosen animation loops (no gesture starts it over), a death holds its last frame, the
// ring's own rules wait meanwhile (but for a death, which comes once the choice ends) and F5
// brings back the ring's animation where it was.
TEST_F(ModelMaker, AChosenAnimationLoopsADeathHoldsAndF5GivesTheRingItsAnimationBack) {
    LoadPlayers(1);
    platform::SetRandomSource([](int) { return 0; }); // a gesture each time stand starts over
    Advance(180 * 3);
    ASSERT_EQ(Player().Frame, 3);
    for (int i = 0; i < 2; ++i)
        KeyDown(vk::VK_F4); // attack, frames 46 to 53, then stand in the ring's rules
    ASSERT_EQ(Player().ChosenAnimation(), AnimAttack);
    for (int step = 1; step <= 20; ++step) {
        Advance(180);
        EXPECT_EQ(Player().Frame, 46 + step % 8) << "step " << step;
        EXPECT_EQ(Player().Animation, AnimAttack);
    }
    Player().SetAnimation(AnimPain1); // what a collision asks for: the choice plays on
    Advance(180);
    EXPECT_EQ(Player().Animation, AnimAttack);

    for (int i = 0; i < 2; ++i)
        KeyDown(vk::VK_F4, true); // back to stand: it loops with no gesture
    ASSERT_EQ(Player().ChosenAnimation(), AnimStand);
    for (int step = 0; step < 45; ++step)
        Advance(180);
    EXPECT_EQ(Player().Animation, AnimStand);
    EXPECT_EQ(Player().Frame, 45 % 40);

    KeyDown(vk::VK_F4, true); // death3, frames 190 to 197
    ASSERT_EQ(Player().ChosenAnimation(), AnimDeath3);
    for (int step = 0; step < 12; ++step)
        Advance(180);
    EXPECT_EQ(Player().Animation, AnimHalted);
    EXPECT_EQ(Player().Frame, 197);
    EXPECT_EQ(Form->Notice.Text, "animation 20 of 20: death3, frame 190 (1 of 8)");

    KeyDown(vk::VK_F5);
    EXPECT_EQ(Player().ChosenAnimation(), -1);
    EXPECT_EQ(Player().Animation, AnimStand);
    EXPECT_EQ(Player().Frame, 3) << "where the ring's stand was";
    EXPECT_EQ(Form->Notice.Text, "the ring's animation: stand, frame 3 (4 of 40)");
    Advance(180);
    EXPECT_EQ(Player().Frame, 4);

    // A death asked for during a choice comes when it ends: the dead stay dead.
    KeyDown(vk::VK_F4);
    Player().SetAnimation(AnimDeath2);
    EXPECT_EQ(Player().Animation, AnimRun);
    KeyDown(vk::VK_F5);
    EXPECT_EQ(Player().Animation, AnimDeath2);
}

// F6 stops the clock on the frame blended towards, shown exactly; F7 and F8 step within the
// animation shown (pausing a running one) and wrap at its ends; a halted death steps too.
TEST_F(ModelMaker, PauseHoldsTheFrameAndTheFrameKeysStepWithinTheAnimation) {
    LoadPlayers(1);
    Advance(180 * 5 + 90); // half way from frame 4 to 5
    ASSERT_EQ(Player().FrameTime, 90);
    KeyDown(vk::VK_F6);
    EXPECT_TRUE(Player().Paused);
    EXPECT_EQ(Player().Frame, 5);
    EXPECT_EQ(Player().FrameTime, 0);
    Advance(5000);
    EXPECT_EQ(Player().Frame, 5);
    EXPECT_EQ(Form->Notice.Text, "paused: stand, frame 5 (6 of 40)");
    KeyDown(vk::VK_F6);
    EXPECT_FALSE(Player().Paused);
    Advance(180);
    EXPECT_EQ(Player().Frame, 6);

    KeyDown(vk::VK_F8); // pauses, then steps
    EXPECT_TRUE(Player().Paused);
    EXPECT_EQ(Player().Frame, 7);
    for (int i = 0; i < 8; ++i)
        KeyDown(vk::VK_F7);
    EXPECT_EQ(Player().Frame, 39) << "back past the first frame to the last";
    KeyDown(vk::VK_F8);
    EXPECT_EQ(Player().Frame, 0);

    // A ring's death, halted on its last frame, steps within its frames and, running again,
    // plays on to its end and halts there again.
    KeyDown(vk::VK_F6);
    Player().SetAnimation(AnimDeath1);
    for (int i = 0; i < 10; ++i)
        Advance(180);
    ASSERT_EQ(Player().Animation, AnimHalted);
    ASSERT_EQ(Player().Frame, 183);
    KeyDown(vk::VK_F8);
    EXPECT_EQ(Player().Frame, 178);
    EXPECT_EQ(Form->Notice.Text, "paused: death1, frame 178 (1 of 6)");
    KeyDown(vk::VK_F6);
    for (int i = 0; i < 10; ++i)
        Advance(180);
    EXPECT_EQ(Player().Animation, AnimHalted);
    EXPECT_EQ(Player().Frame, 183);
}

// What F4, F6, F7 and F8 show is the frame velkor-tool render draws of the same player: the
// scene of the window's frame (before its overlays) and the tool's picture, pixel for pixel. A
// real player when ../shared/data is there, else a sample player of the build.
TEST_F(ModelMaker, TheChosenFramesAreVelkorToolRendersPictures) {
    const fs::path real = SharedDataDir() / "players" / "vicar";
    const fs::path sample = fs::path(VELKOR_BINARY_DIR) / "players" / "ranger";
    const bool haveReal = !SharedDataDir().empty() && fs::is_directory(real);
    if (!haveReal && !fs::is_directory(sample))
        GTEST_SKIP() << "neither ../shared/data nor the build's sample players are there";
    const fs::path folder = haveReal ? real : sample;
    const std::string skin = haveReal ? "vernon" : "ranger";
    Form->IniFileName = WriteRosterIni(*Dir, (folder.parent_path() / "").string(),
                                       {folder.filename().string() + "/" + skin});
    Form->LoadRoster();
    Selected().Tag.SetName(""); // no name tag
    const std::string player = (folder / skin).string();

    struct Case {
        const char* what;
        std::vector<std::pair<std::uint16_t, int>> keys; // each pressed so many times
        int advances;                                    // then 180 ms steps
        std::vector<std::string> render;
        std::string notice;
    };
    const Case cases[] = {
        {"paused at the start",
         {{vk::VK_F6, 1}},
         0,
         {"--anim", "stand"},
         "paused: stand, frame 0 (1 of 40)"},
        {"attack chosen, three frames on",
         {{vk::VK_F4, 2}, {vk::VK_F8, 3}},
         0,
         {"--frame", "49"},
         "paused: attack, frame 49 (4 of 8)"},
        {"taunt chosen",
         {{vk::VK_F4, 7}},
         0,
         {"--anim", "taunt"},
         "animation 10 of 20: taunt, frame 95 (1 of 17)"},
        {"death1 played to its end",
         {{vk::VK_F4, 8}, {vk::VK_F6, 1}},
         12,
         {"--frame", "183"},
         "running: death1, frame 178 (1 of 6)"},
        {"a frame back from the held death",
         {{vk::VK_F7, 1}},
         0,
         {"--frame", "182"},
         "paused: death1, frame 182 (5 of 6)"},
        {"the ring's stand again",
         {{vk::VK_F5, 1}},
         0,
         {"--anim", "stand"},
         "the ring's animation: stand, frame 0 (1 of 40)"},
    };
    // The notice names the frame as the model does: "frame F" is followed by its own name.
    const auto named = [this](std::string text) {
        const std::size_t at = text.find("frame ") + 6;
        const std::size_t end = text.find(' ', at);
        const auto frame = static_cast<std::size_t>(std::stoi(text.substr(at, end - at)));
        return text.insert(
            end, " \"" + TrimmedFrameName(Player().Body.Model->FrameNames.at(frame)) + "\"");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, times] : c.keys)
            for (int i = 0; i < times; ++i)
                KeyDown(key);
        EXPECT_EQ(Form->Notice.Text, named(c.notice));
        for (int i = 0; i < c.advances; ++i)
            Advance(180);
        std::vector<std::string> args = c.render;
        args.insert(args.begin(), player);
        const std::vector<std::uint8_t> scene = Scene();
        EXPECT_EQ(Differing(scene, Rendered(args)), 0);
        long drawn = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                drawn += At(scene, x, y)[2] != 0x80 || At(scene, x, y)[0] != 0;
        EXPECT_GT(drawn, 1000) << "the player is not in the picture";
    }
}

// A weapon of fewer frames than the body is drawn on its own frames only, as weapon.md2 is.
TEST_F(ModelMaker, AWeaponOfFewerFramesShowsOnlyOnItsFrames) {
    WriteMakersFolder(*Dir);
    LoadEntries({"maker/red"});
    Selected().Tag.SetName("");
    KeyDown(vk::VK_F6);
    for (int i = 0; i < 4; ++i)
        KeyDown(vk::VK_F4, true); // crdeath, frames 173 to 177
    ASSERT_EQ(Player().Frame, 173);
    const auto grey = [this](const std::vector<std::uint8_t>& pixels) {
        long n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* p = At(pixels, x, y);
                n += p[0] > 60 && std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 40;
            }
        return n;
    };
    const long withWeapon = grey(Scene());
    KeyDown(vk::VK_F3); // w_axe.md2, 173 frames
    ASSERT_EQ(Player().Weapon.FrameCount(), 173);
    EXPECT_LT(grey(Scene()), withWeapon / 10) << "the weapon shows past its last frame";
    KeyDown(vk::VK_F4, true); // crpain, frames 169 to 172: the weapon has them
    ASSERT_EQ(Player().Frame, 169);
    EXPECT_GT(grey(Scene()), withWeapon) << "the wider plate shows on its own frames";
}

// The wheel: a quarter of an octave a notch, turned away from the user nearer, between half and
// three times the demo's distance, and back to the very same distance; the selected player
// shows larger nearer and smaller farther, still drawn at the farthest, where the far plane and
// the fog have moved out with the camera.
TEST_F(ModelMaker, TheWheelMovesTheCameraWithinItsLimits) {
    LoadPlayers(1);
    Selected().Tag.SetName("");
    Advance(400);
    const auto redRows = [this] {
        const std::vector<std::uint8_t> pixels = Frame();
        int top = H, bottom = -1;
        long n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (IsRed(At(pixels, x, y))) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    ++n;
                }
        return std::pair{n > 0 ? bottom + 1 - top : 0, n};
    };
    const auto fog = [] {
        float start = 0, end = 0;
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        return std::pair{start, end};
    };
    EXPECT_EQ(Form->CameraDistance, DefaultCameraDistance);
    const int atDefault = redRows().first;
    EXPECT_EQ(fog(), (std::pair{100.0f, 500.0f}));

    Form->GLFormMouseWheel(1);
    EXPECT_NEAR(Form->CameraDistance, 200 / std::pow(2.0, 0.25), 1e-3);
    EXPECT_EQ(Form->Notice.Text, "camera distance 168 (0.84x)");
    EXPECT_GT(redRows().first, atDefault);
    Form->GLFormMouseWheel(30);
    EXPECT_EQ(Form->CameraDistance, NearestCameraDistance);
    const int nearest = redRows().first;
    EXPECT_GT(nearest, atDefault * 3 / 2);
    {
        // The nearest camera keeps the whole player in view, from its head to its feet (the box's
        // bottom, where its shadow lies): nothing drawn on the window's lowest or highest rows.
        const std::vector<std::uint8_t> pixels = Frame();
        int top = H, bottom = -1;
        for (int y = kNoticeStrip.Y1; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* p = At(pixels, x, y);
                if (kRadar.Holds(x, y) || (p[0] == 0 && p[1] == 0 && p[2] == 0x80)) continue;
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_GT(top, kNoticeStrip.Y1 + 4) << "the head leaves the frame";
        EXPECT_LT(bottom, H - 4) << "the feet or the shadow leave the frame";
    }
    EXPECT_EQ(fog(), (std::pair{100.0f, 500.0f})) << "a nearer camera leaves the fog";
    Form->GLFormMouseWheel(1);
    EXPECT_EQ(Form->CameraDistance, NearestCameraDistance) << "no nearer";

    Form->GLFormMouseWheel(-4);
    EXPECT_EQ(Form->CameraDistance, DefaultCameraDistance);
    EXPECT_EQ(redRows().first, atDefault);

    Form->GLFormMouseWheel(-100);
    EXPECT_EQ(Form->CameraDistance, FarthestCameraDistance);
    EXPECT_EQ(Form->Notice.Text, "camera distance 600 (3.00x)");
    const auto [farthest, red] = redRows();
    EXPECT_LT(farthest, atDefault * 2 / 3);
    EXPECT_GT(red, 100) << "the player is clipped or fogged away";
    EXPECT_EQ(fog(), (std::pair{500.0f, 900.0f}));
    Form->GLFormMouseWheel(-1);
    EXPECT_EQ(Form->CameraDistance, FarthestCameraDistance) << "no farther";

    Form->GLFormMouseWheel(7);
    EXPECT_EQ(Form->CameraDistance, DefaultCameraDistance) << "back to the very same distance";
    EXPECT_EQ(redRows().first, atDefault);
    EXPECT_EQ(fog(), (std::pair{100.0f, 500.0f}));
}

// F1: the panel over the middle of the window, a dark backdrop with light text, and the frame
// as it was once F1 hides it again.
TEST_F(ModelMaker, F1ShowsAndHidesTheHelpPanel) {
    LoadPlayers(3);
    Advance(400);
    const std::vector<std::uint8_t> before = Frame();
    KeyDown(vk::VK_F1);
    EXPECT_TRUE(Form->ShowHelp);
    const std::vector<std::uint8_t> shown = Frame();
    long dark = 0, light = 0, changed = 0;
    for (int y = 100; y < 380; ++y)
        for (int x = 140; x < 500; ++x) {
            const std::uint8_t* p = At(shown, x, y);
            dark += p[0] < 20 && p[1] < 20 && p[2] < 50;
            light += p[0] > 200 && p[1] > 200;
            changed += Differs(before, shown, x, y);
        }
    EXPECT_GT(dark, 280 * 360 / 2) << "no dark backdrop";
    EXPECT_GT(light, 1000) << "no text";
    EXPECT_GT(changed, 280 * 360 / 2);
    KeyDown(vk::VK_F1, true);
    EXPECT_FALSE(Form->ShowHelp);
    EXPECT_EQ(Differing(before, Frame()), 0);
}

// A notice shows for two seconds under the status line; a new one takes its place.
TEST_F(ModelMaker, ANoticeLastsTwoSecondsAndTheLatestReplacesIt) {
    LoadPlayers(1);
    Advance(400);
    const std::vector<std::uint8_t> plain = Frame();
    const auto strip = [this](const std::vector<std::uint8_t>& pixels) {
        long white = 0, right = -1;
        for (int y = kNoticeStrip.Y0; y < kNoticeStrip.Y1; ++y)
            for (int x = 0; x < W; ++x)
                if (At(pixels, x, y)[0] == 255 && At(pixels, x, y)[1] == 255) {
                    ++white;
                    right = std::max(right, static_cast<long>(x));
                }
        return std::pair{white, right};
    };
    Form->ShowNotice("a short notice");
    const auto [white, right] = strip(Frame());
    EXPECT_GT(white, 40);
    Advance(1000);
    Form->ShowNotice("a much longer notice in its place");
    Advance(NoticeMilliseconds - 1);
    const auto [whiteLonger, rightLonger] = strip(Frame());
    EXPECT_GT(whiteLonger, white);
    EXPECT_GT(rightLonger, right + 50);
    Advance(1);
    EXPECT_EQ(strip(Frame()).first, 0);
    EXPECT_EQ(Differing(plain, Frame()), 0);
}

} // namespace
