// The game as a person plays it, with real community player models (or, without
// ../shared/data, the build's own sample players): the program on a private X server, keys sent to
// its window, and screenshots compared region by region before and after each action. The players
// animate all the time, so no two screenshots are equal: every check counts changed pixels in a
// region (a change is a channel difference above kTolerance) and compares it with what the
// animation alone changes, or with the change elsewhere on the screen.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Folder/skin of each real player; the first is selected at start. fulimo's files are spelled
// in upper case and zarlag's weapon skin is WEAPON.PCX: the roster still names them in lower case.
const std::vector<std::string> kRealPlayers = {"zarlag/zarlag", "UfoPS/PSuit", "vicar/vernon",
                                               "barny/pine", "fulimo/fulimo"};

// Regions of the 640 x 480 screen, top left origin.
constexpr TRect kWhole{0, 0, 640, 480};
constexpr TRect kStatus{0, 0, 320, 16};     // the status line, drawn from (2, 12)
constexpr TRect kRadar{5, 427, 64, 48};     // 5 pixels from the lower-left corner
constexpr TRect kOwnTag{200, 325, 240, 45}; // the selected player's tag, below its feet
constexpr int kTolerance = 32;
constexpr auto kSettle = 300ms; // enough for several frames to be drawn after an input

long Changed(const TImage& A, const TImage& B, TRect R) {
    return CountDifferentPixels(A, B, R, kTolerance);
}

long Area(TRect R) {
    return static_cast<long>(R.W) * R.H;
}

// Opaque green of the debug boxes, fogged towards the blue background: green well above both
// other channels. Neither the models' skins nor the fog have such pixels.
long GreenPixels(const TImage& Image, TRect R) {
    long n = 0;
    for (int y = std::max(R.Y, 0); y < std::min(R.Y + R.H, Image.Height); ++y)
        for (int x = std::max(R.X, 0); x < std::min(R.X + R.W, Image.Width); ++x) {
            const std::uint8_t* p = Image.At(x, y);
            if (p[1] > p[0] + 60 && p[1] > p[2] + 20) ++n;
        }
    return n;
}

// Pixels of R with every channel at least Level: the white status text, for one.
long BrightPixels(const TImage& Image, TRect R, int Level = 200) {
    long n = 0;
    for (int y = std::max(R.Y, 0); y < std::min(R.Y + R.H, Image.Height); ++y)
        for (int x = std::max(R.X, 0); x < std::min(R.X + R.W, Image.Width); ++x) {
            const std::uint8_t* p = Image.At(x, y);
            if (p[0] >= Level && p[1] >= Level && p[2] >= Level) ++n;
        }
    return n;
}

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TPoint& P) {
    return Out << "(" << P.X << ", " << P.Y << ")";
}

// The radar's points: red for the other players, blue for the selected one at the centre. Both
// stand out from the darkened fog around them.
std::vector<TPoint> RadarPoints(const TImage& Image, bool Blue) {
    std::vector<TPoint> points;
    for (int y = kRadar.Y; y < kRadar.Y + kRadar.H; ++y)
        for (int x = kRadar.X; x < kRadar.X + kRadar.W; ++x) {
            const std::uint8_t* p = Image.At(x, y);
            const bool red = p[0] > 120 && p[1] < 60 && p[2] < 100;
            const bool blue = p[2] > 200 && p[0] < 60 && p[1] < 60;
            if (Blue ? blue : red) points.push_back({x, y});
        }
    return points;
}

// Leftmost and rightmost columns of R where A and B differ; {R.X + R.W, R.X - 1} when none do.
std::pair<int, int> ChangedColumns(const TImage& A, const TImage& B, TRect R) {
    std::pair<int, int> span{R.X + R.W, R.X - 1};
    for (int x = R.X; x < R.X + R.W; ++x)
        if (CountDifferentPixels(A, B, {x, R.Y, 1, R.H}, kTolerance) > 0) {
            span.first = std::min(span.first, x);
            span.second = std::max(span.second, x);
        }
    return span;
}

// Where the radar shows the other players at start: the roster stands on a ring of radius 100,
// player i at 360 / N * i degrees facing the centre, and the first is selected. The radar is a
// top view, 10 world units a pixel, centred at (32, 36) from its top left, the selected player's
// heading up and its right to the right.
std::vector<std::pair<double, double>> StartRadarPoints(int N) {
    const auto at = [N](int i) {
        const double a = 360 / N * i * std::numbers::pi / 180;
        return std::pair{100 * std::cos(a), 100 * std::sin(a)};
    };
    const auto [sx, sy] = at(0);
    const double heading = 180 * std::numbers::pi / 180;
    std::vector<std::pair<double, double>> points;
    for (int i = 1; i < N; ++i) {
        const auto [ox, oy] = at(i);
        const double dx = ox - sx, dy = oy - sy;
        const double ahead = dx * std::cos(heading) + dy * std::sin(heading);
        const double right = dx * std::sin(heading) - dy * std::cos(heading);
        points.emplace_back(kRadar.X + 32 + right / 10, kRadar.Y + 36 - ahead / 10);
    }
    return points;
}

// An image of one colour, the size of Like.
TImage Uniform(const TImage& Like, const std::uint8_t* Rgb) {
    TImage u{Like.Width, Like.Height, {}};
    u.Rgb.reserve(Like.Rgb.size());
    for (int i = 0; i < Like.Width * Like.Height; ++i)
        u.Rgb.insert(u.Rgb.end(), Rgb, Rgb + 3);
    return u;
}

// The roster of Entries (folder/skin) below Players, given absolutely.
std::string Roster(const fs::path& Players, const std::vector<std::string>& Entries) {
    std::string ini = "[Options]\nPath=" + Players.string() + "/\n[Velkor]\n";
    char key = 'a';
    for (const std::string& entry : Entries)
        ini += std::string(1, key++) + "=" + entry + "\n";
    return ini;
}

// Every screenshot taken is kept, and all are saved when the test fails.
using Game = TShotsTest;

} // namespace

// Five players: the real ones, or else the five sample players, whose ring is as large.
TEST_F(Game, PlayersWalkSwitchTakeANameTurnTheCameraShowBoxesAndEndOnEscape) {
    VELKOR_REQUIRE_X_TOOLS();
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    std::vector<std::string> entries = kRealPlayers;
    if (!players.Real) {
        entries.clear();
        for (std::size_t i = 0; i < players.size(); ++i)
            entries.push_back(players.Entry(i));
    }
    std::cout << "with " << players.What() << " of " << players.Dir.string() << std::endl;
    for (const std::string& entry : entries) {
        const fs::path folder = players.Dir / entry.substr(0, entry.find('/'));
        if (!fs::is_directory(folder)) GTEST_SKIP() << folder.string() << " is absent";
    }

    TScratchProgram copy(Roster(players.Dir, entries));
    TXvfb x;
    TChildProcess program = x.Start(copy.Binary.string(), {}, VelkorOptions(copy.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    x.Focus(*window);

    // It draws: players and tags on the fog, white status text, a darkened radar. The window
    // may show before the first frame (the models load after it opens), so wait for one.
    const auto drawn = [](const TImage& Image) {
        return CountDifferentPixels(Image, Uniform(Image, Image.At(630, 240)), kWhole, kTolerance) >
               Area(kWhole) / 20;
    };
    TImage start = x.Screenshot();
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !drawn(start) && program.Running() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        start = x.Screenshot();
    }
    std::this_thread::sleep_for(kSettle); // the first frames take longer
    ASSERT_TRUE(program.Running()) << "stderr: " << program.Stderr();
    start = Shot(x, "start");
    EXPECT_TRUE(drawn(start)) << "the screen is almost all one colour";
    EXPECT_GE(BrightPixels(start, kStatus), 40) << "no status text";
    const TColour radar = MeanColour(start, kRadar);
    const TColour beside = MeanColour(start, {80, 427, 64, 48});
    EXPECT_LT(radar.B, 0.75 * beside.B) << "the radar does not darken the scene under it";

    // The radar: one red point for each other player (all within its range at start) and the
    // blue centre at its horizontal middle, 36 pixels below its top edge.
    const std::vector<TPoint> red = RadarPoints(start, false);
    EXPECT_EQ(red.size(), entries.size() - 1);
    for (const auto& expected : StartRadarPoints(static_cast<int>(entries.size()))) {
        const auto near = [&expected](const TPoint& p) {
            return std::abs(p.X - expected.first) <= 1.5 && std::abs(p.Y - expected.second) <= 1.5;
        };
        EXPECT_TRUE(std::any_of(red.begin(), red.end(), near))
            << "no red point near (" << expected.first << ", " << expected.second << ")";
    }
    // The centre falls on a pixel corner, so either pixel next to it may be lit.
    const std::vector<TPoint> centre = RadarPoints(start, true);
    ASSERT_EQ(centre.size(), 1u) << "no single blue centre point";
    EXPECT_NEAR(centre[0].X, kRadar.X + 32, 1);
    EXPECT_NEAR(centre[0].Y, kRadar.Y + 36, 1);

    // What the animation alone changes in about the time an input step takes.
    std::this_thread::sleep_for(kSettle);
    const TImage idle = Shot(x, "idle");
    const long noise = Changed(start, idle, kWhole);
    // A change of the view: a twentieth of the screen more than the animation changes. (Not a
    // fixed share of the screen: with these five players the view is mostly fog, and a turn of
    // the camera that clearly moves them all has changed as little as a tenth of it.)
    const long moved = noise + Area(kWhole) / 20;

    // Up held for a second: the selected player walks about 100 units, the view follows it
    // and the others move on the radar.
    x.KeyDown("Up");
    std::this_thread::sleep_for(1s);
    x.KeyUp("Up");
    std::this_thread::sleep_for(kSettle);
    const TImage walked = Shot(x, "walked");
    EXPECT_GT(Changed(idle, walked, kWhole), moved)
        << "the view did not move (the animation alone changes " << noise << ")";
    EXPECT_EQ(RadarPoints(walked, false).size(), entries.size() - 1);
    EXPECT_NE(RadarPoints(walked, false), RadarPoints(idle, false))
        << "the others did not move on the radar";

    // Page Down: the camera moves to the next player and the radar centres on it; the status
    // line stays (only its figures may change).
    std::this_thread::sleep_for(kSettle);
    const TImage beforeSwitch = Shot(x, "before-switch");
    x.Key({"Next"});
    std::this_thread::sleep_for(kSettle);
    const TImage switched = Shot(x, "switched");
    const long view = Changed(beforeSwitch, switched, kWhole);
    EXPECT_GT(view, moved) << "the view did not change (the animation alone changes " << noise
                           << ")";
    EXPECT_LT(Changed(beforeSwitch, switched, kStatus), view / 20);
    EXPECT_GT(BrightPixels(switched, kStatus), BrightPixels(beforeSwitch, kStatus) * 7 / 10)
        << "the status text faded or vanished";
    EXPECT_NE(RadarPoints(switched, false), RadarPoints(beforeSwitch, false))
        << "the radar is not centred on the new selection";

    // Typing: the selected player's tag, in the lower middle, widens on both sides of its centre
    // by the typed text; nothing moves, so the radar stays as it was.
    x.Type("Hello");
    std::this_thread::sleep_for(kSettle);
    const TImage named = Shot(x, "named");
    const long tag = Changed(switched, named, kOwnTag);
    const long rest = Changed(switched, named, kWhole) - tag;
    EXPECT_GE(tag, 300) << "the tag did not change";
    // Changed pixels per pixel of area: at least five times as dense on the tag as elsewhere.
    EXPECT_GT(tag * (Area(kWhole) - Area(kOwnTag)), 5 * rest * Area(kOwnTag))
        << "the change is not concentrated on the tag: " << tag << " there, " << rest
        << " elsewhere";
    const auto [left, right] = ChangedColumns(switched, named, kOwnTag);
    EXPECT_GE(right - left, 60) << "the tag did not widen by the text";
    EXPECT_NEAR((left + right) / 2.0, 320, 6) << "the tag is not centred below the player";
    EXPECT_LE(Changed(switched, named, kRadar), 2) << "the radar changed";

    // A drag to the right turns the camera about the selected player; the radar turns only
    // with the player's heading, so it stays.
    std::this_thread::sleep_for(kSettle);
    const TImage beforeDrag = Shot(x, "before-drag");
    x.Drag(200, 200, 320, 200);
    std::this_thread::sleep_for(kSettle);
    const TImage dragged = Shot(x, "dragged");
    EXPECT_GT(Changed(beforeDrag, dragged, kWhole), moved)
        << "the camera did not turn (the animation alone changes " << noise << ")";
    EXPECT_EQ(RadarPoints(dragged, false), RadarPoints(beforeDrag, false))
        << "the radar turned with the camera";

    // Insert: green boxes around every player drawn, the selected one's in the lower middle.
    // They are counted beyond the green the screen had before (an overlay may have some).
    std::this_thread::sleep_for(kSettle);
    const TImage beforeBoxes = Shot(x, "before-boxes");
    x.Key({"Insert"});
    std::this_thread::sleep_for(kSettle);
    const TImage boxes = Shot(x, "boxes");
    const TRect selection{160, 200, 320, 280};
    EXPECT_GT(GreenPixels(boxes, kWhole), GreenPixels(beforeBoxes, kWhole) + 1000)
        << "no green boxes";
    EXPECT_GT(GreenPixels(boxes, selection), GreenPixels(beforeBoxes, selection) + 200)
        << "no box around the selection";

    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}

// The keypad with NumLock off (as a fresh X server starts) drives the game like the grey keys:
// its Insert shows and hides the boxes, Page Down / Page Up switch the player (the radar centres
// on another one), its arrows walk and turn (the others move on the radar).
TEST_F(Game, TheKeypadWithoutNumLockActsAsTheGreyKeys) {
    VELKOR_REQUIRE_X_TOOLS();
    VELKOR_REQUIRE_SAMPLE_ROSTER();
    TXvfb x;
    TChildProcess program = x.Start(kVelkorBinary, {}, VelkorOptions(VELKOR_BINARY_DIR));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    x.Focus(*window);
    TImage shot = x.Screenshot();
    for (auto until = std::chrono::steady_clock::now() + 10s;
         RadarPoints(shot, false).empty() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        shot = x.Screenshot();
    }
    std::this_thread::sleep_for(kSettle);

    enum class TSeen { BoxesShown, BoxesHidden, RadarMoved };
    struct Case {
        const char* key; // X keysym
        std::chrono::milliseconds hold;
        TSeen seen;
    };
    // The sample ring is symmetric (five players 72 degrees apart): walking first makes another
    // selection look different on the radar.
    const Case cases[] = {
        {"KP_Insert", 0ms, TSeen::BoxesShown}, {"KP_Insert", 0ms, TSeen::BoxesHidden},
        {"KP_Up", 600ms, TSeen::RadarMoved},   {"KP_Next", 0ms, TSeen::RadarMoved},
        {"KP_Prior", 0ms, TSeen::RadarMoved},  {"KP_Down", 600ms, TSeen::RadarMoved},
        {"KP_Left", 500ms, TSeen::RadarMoved}, {"KP_Right", 500ms, TSeen::RadarMoved},
    };
    long plain = 0; // green pixels without the boxes (an overlay may have some)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const TImage before = Shot(x, std::string("before-") + c.key);
        if (c.hold > 0ms) {
            x.KeyDown(c.key);
            std::this_thread::sleep_for(c.hold);
            x.KeyUp(c.key);
        } else {
            x.Key({c.key});
        }
        std::this_thread::sleep_for(kSettle);
        const TImage after = Shot(x, std::string("after-") + c.key);
        switch (c.seen) {
        case TSeen::BoxesShown:
            plain = GreenPixels(before, kWhole);
            EXPECT_GT(GreenPixels(after, kWhole), plain + 1000) << "no green boxes";
            break;
        case TSeen::BoxesHidden:
            EXPECT_LT(GreenPixels(after, kWhole), plain + 50) << "the boxes stayed";
            break;
        case TSeen::RadarMoved:
            EXPECT_FALSE(RadarPoints(before, false).empty());
            EXPECT_NE(RadarPoints(after, false), RadarPoints(before, false))
                << "the radar did not change";
            break;
        }
    }

    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}
