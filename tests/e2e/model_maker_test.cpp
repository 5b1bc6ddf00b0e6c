// The model maker's controls as a person uses them, with real community players: the program on
// a private X server, keys and wheel notches sent to its window, screenshots compared. Every
// player is paused first (F6 on each), so that the scene stands still and any pixel that
// changes was changed by the key: each key changes what is seen of the selected player, and of
// nothing else, and comes back round to the same picture after as many presses as it has
// choices. The selected player is the last of the roster, the last drawn, so that no other
// shadow takes its tint from it (each shadow is tinted by the skin drawn before it).
//
// The player the keys act on is a folder of links to slith's files (four skins) and to two
// other players' weapons as visible weapons w_*.md2, so that F3 has weapons to go through.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Regions of the 640 x 480 screen, top left origin.
constexpr TRect kWhole{0, 0, 640, 480};
constexpr TRect kTop{0, 0, 640, 34};           // the status line and the notice under it
constexpr TRect kSelected{240, 180, 160, 250}; // the selected player, its shadow and tag
constexpr TRect kPanel{140, 100, 360, 280};    // the middle of the help panel
constexpr auto kSettle = 300ms;

long Changed(const TImage& A, const TImage& B, TRect R) {
    return CountDifferentPixels(A, B, R, 0);
}

// Changed pixels below the status line and the notice, outside R.
long ChangedOutside(const TImage& A, const TImage& B, TRect R) {
    const TRect below{0, kTop.H, 640, 480 - kTop.H};
    return Changed(A, B, below) - Changed(A, B, R);
}

// The real players of the roster, the maker's own last.
const char* const kOthers[] = {"UfoPS/PSuit", "vicar/vernon", "barny/pine", "zarlag/zarlag"};

// The maker's folder: links to slith's files, and two other players' weapons as w_*.md2.
void LinkMakersFolder(const fs::path& Players, const fs::path& Maker) {
    fs::create_directories(Maker);
    for (const auto& e : fs::directory_iterator(Players / "slith"))
        fs::create_symlink(e.path(), Maker / e.path().filename());
    fs::create_symlink(Players / "karrot" / "weapon.md2", Maker / "w_carrot.md2");
    fs::create_symlink(Players / "zarlag" / "weapon.md2", Maker / "w_zarlag.md2");
}

// Every screenshot is taken once the scene has settled, kept, and saved when the test fails.
class ModelMakerE2E : public TShotsTest {
protected:
    TImage Shot(const TXvfb& X, const std::string& Name) {
        std::this_thread::sleep_for(kSettle);
        return TShotsTest::Shot(X, Name);
    }
};

} // namespace

TEST_F(ModelMakerE2E, EachKeyChangesTheSelectedPlayerAloneAndComesBackRound) {
    VELKOR_REQUIRE_SHARED_DATA();
    VELKOR_REQUIRE_X_TOOLS();
    const fs::path players = fs::absolute(SharedDataDir() / "players").lexically_normal();
    for (const char* folder : {"UfoPS", "vicar", "barny", "zarlag", "slith", "karrot"})
        if (!fs::is_directory(players / folder))
            GTEST_SKIP() << (players / folder).string() << " is absent";

    // The roster's Path is a folder of the scratch copy: links to the real players' folders,
    // and the maker's.
    TScratchProgram copy;
    const fs::path scratch = copy.Dir.Path() / "players";
    LinkMakersFolder(players, scratch / "maker");
    std::string ini = "[Options]\nPath=players/\n[Velkor]\n";
    char key = 'a';
    for (const char* entry : kOthers) {
        const std::string folder = fs::path(entry).parent_path().string();
        fs::create_symlink(players / folder, scratch / folder);
        ini += std::string(1, key++) + "=" + entry + "\n";
    }
    ini += "m=maker/slith\n";
    copy.Dir.Write("velkor.ini", ini);
    TXvfb x;
    TChildProcess program = x.Start(copy.Binary.string(), {}, VelkorOptions(copy.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    x.Focus(*window);
    // Drawn: a twentieth of the screen away from the fog's colour (the window may show before
    // the first frame).
    x.WaitForScreen(
        [](const TImage& I) {
            return 640 * 480 - CountPixelsNear(I, kWhole, {0, 0, 128}, 32) > 640 * 480 / 20;
        },
        10s);
    ASSERT_TRUE(program.Running()) << "stderr: " << program.Stderr();

    // Every player paused in turn, the maker's last: the scene stands still.
    for (std::size_t i = 0; i < std::size(kOthers); ++i)
        x.Key({"F6", "Next"});
    x.Key({"F6"});
    const TImage still = Shot(x, "still");
    EXPECT_EQ(Changed(still, Shot(x, "still-again"), {0, kTop.H, 640, 480 - kTop.H}), 0)
        << "the scene does not stand still";

    // F1: the panel over the middle, and the same picture once it goes.
    x.Key({"F1"});
    const TImage help = Shot(x, "help");
    EXPECT_GT(Changed(still, help, kPanel), kPanel.W * kPanel.H / 2) << "no help panel";
    EXPECT_GT(CountDarkPixels(help, kPanel, 40), kPanel.W * kPanel.H / 2);
    x.Key({"F1"});
    EXPECT_EQ(Changed(still, Shot(x, "help-gone"), {0, kTop.H, 640, 480 - kTop.H}), 0);

    struct Case {
        const char* key; // as xdotool names it
        int choices;     // presses that come back round
    };
    const Case cases[] = {
        {"F2", 4},
        {"shift+F2", 4},
        {"F3", 4},
        {"shift+F3", 4},
        {"F4", 20},
        {"shift+F4", 20},
        {"F8", 40},
        {"F7", 40},
        // The views: each changes the selected player alone, its shadow and everyone else as
        // they were.
        {"F10", 4},
        {"shift+F10", 4},
        {"F11", 2},
        {"shift+F9", 2},
    };
    TImage beforeAnimations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const TImage before = Shot(x, std::string("before-") + c.key);
        if (std::string(c.key) == "F4") beforeAnimations = before;
        x.Key({c.key});
        const TImage once = Shot(x, std::string("once-") + c.key);
        EXPECT_GT(Changed(before, once, kSelected), 100) << "the selected player looks the same";
        EXPECT_EQ(ChangedOutside(before, once, kSelected), 0) << "something else changed";
        x.Key(std::vector<std::string>(static_cast<std::size_t>(c.choices), c.key));
        const TImage round = Shot(x, std::string("round-") + c.key);
        EXPECT_EQ(Changed(once, round, {0, kTop.H, 640, 480 - kTop.H}), 0)
            << c.choices << " presses do not come back to the same picture";
        if (std::string(c.key) == "shift+F4") {
            // F5: the ring's own animation, where it was (still paused).
            x.Key({"F5"});
            EXPECT_EQ(
                Changed(beforeAnimations, Shot(x, "given-back"), {0, kTop.H, 640, 480 - kTop.H}), 0)
                << "F5 does not give the ring's animation back";
        }
    }

    // Shift+F11: the selected player and the next one (the roster's first) side by side, facing
    // the camera; again, the picture it started from.
    const TImage ring = Shot(x, "ring");
    x.Key({"shift+F11"});
    EXPECT_GT(Changed(ring, Shot(x, "side-by-side"), {0, kTop.H, 640, 480 - kTop.H}), 5000)
        << "no players side by side";
    x.Key({"shift+F11"});
    EXPECT_EQ(Changed(ring, Shot(x, "ring-again"), {0, kTop.H, 640, 480 - kTop.H}), 0)
        << "not back on the ring";

    // F6: the selected player runs again, alone; F6 stops it again.
    x.Key({"F6"});
    const TImage running = Shot(x, "running");
    const TImage later = Shot(x, "running-later");
    EXPECT_GT(Changed(running, later, kSelected), 100) << "the selected player does not move";
    EXPECT_EQ(ChangedOutside(running, later, kSelected), 0) << "something else moves";
    x.Key({"F6"});
    const TImage stopped = Shot(x, "stopped");
    EXPECT_EQ(Changed(stopped, Shot(x, "stopped-later"), {0, kTop.H, 640, 480 - kTop.H}), 0);

    // The wheel: nearer turned away, farther turned back, each up to its limit, where a further
    // notch changes nothing; back to the start, the same picture.
    const auto wheel = [&x](int button, int notches) {
        x.Tool("xdotool", {"click", "--repeat", std::to_string(notches), "--delay", "20",
                           std::to_string(button)});
    };
    const TRect below{0, kTop.H, 640, 480 - kTop.H};
    wheel(4, 1);
    const TImage nearer = Shot(x, "nearer");
    EXPECT_GT(Changed(stopped, nearer, below), 640 * 480 / 20) << "the camera did not move";
    wheel(4, 10);
    const TImage nearest = Shot(x, "nearest");
    wheel(4, 1);
    EXPECT_EQ(Changed(nearest, Shot(x, "nearest-again"), below), 0) << "nearer than the limit";
    wheel(5, 20);
    const TImage farthest = Shot(x, "farthest");
    EXPECT_GT(Changed(nearest, farthest, below), 640 * 480 / 20);
    wheel(5, 1);
    EXPECT_EQ(Changed(farthest, Shot(x, "farthest-again"), below), 0) << "farther than the limit";
    wheel(4, 7);
    EXPECT_EQ(Changed(stopped, Shot(x, "back"), below), 0) << "not back to the start";

    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}
