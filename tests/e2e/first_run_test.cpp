// The first run on a fresh build, as the README tells a user to do it: `velkor` started from the
// build folder with the roster and sample players the build wrote there. What a person would
// check on screen: the sample players stand in the fogged scene with their shadows and name tags;
// F12 writes the frame that was drawn as a PNG beside the program without overwriting an older
// one, and under a file-size limit reports the failed write and runs on; Shift+F12 records the
// window as an animated WebP; `Fullscreen=0` leaves the screen as it is.
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/webp_frames.h"
#include "support/xvfb_harness.h"

#include "platform/bitmap.h"
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

#define REQUIRE_SAMPLE_ROSTER()                                                                    \
    do {                                                                                           \
        if (!fs::exists(kBuild / "velkor.ini") || !fs::is_directory(kBuild / "players"))           \
            GTEST_SKIP() << "build/velkor.ini or build/players/ is absent: the default build "     \
                            "writes them (target sample-players)";                                 \
    } while (0)

const fs::path kBuild = VELKOR_BINARY_DIR;

// The build's roster with its model folder made absolute, plus extra [Options] lines, so the
// program can run from any folder and still find the sample players.
std::string SampleRoster(const std::string& extraOptions = "") {
    std::ifstream in(kBuild / "velkor.ini");
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Path=", 0) == 0) line = "Path=" + (kBuild / line.substr(5)).string();
        out << line << "\n";
        if (line == "[Options]") out << extraOptions;
    }
    return out.str();
}

// --- Reading the scene -------------------------------------------------------------------------
//
// The scene is cleared to the fog's colour (0, 0, 128) and nothing in it is lit, so a pixel's
// colour tells what drew it:
// - shadows are the flat colour (0, 0, 0.8) times a skin texel, fogged towards (0, 0, 0.5): red
//   and green stay 0 and only blue differs from the ground;
// - name tags are grey text boxes blended over the scene, so their red equals their green and
//   most of a box is one flat colour, with darker text in it;
// - the figures are the skins: everything else.
// The status line (top rows) and the radar (lower left) are overlays and left out.

const TRect kStatusLine{0, 0, 640, 16};
const TRect kRadar{5, 427, 64, 48}; // glViewport(5, 5, 64, 48) seen from the top

bool Inside(const TRect& r, int x, int y) {
    return x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
}

struct TBox {
    int X0 = 1 << 30, Y0 = 1 << 30, X1 = -1, Y1 = -1; // inclusive
    long Area = 0;                                    // pixels (or cells) in the blob
    void Add(int x, int y) {
        X0 = std::min(X0, x), Y0 = std::min(Y0, y), X1 = std::max(X1, x), Y1 = std::max(Y1, y);
        ++Area;
    }
    int W() const { return X1 - X0 + 1; }
    int H() const { return Y1 - Y0 + 1; }
};

std::ostream& operator<<(std::ostream& o, const TBox& b) {
    return o << "[" << b.X0 << "," << b.Y0 << " " << b.W() << "x" << b.H() << " area " << b.Area
             << "]";
}

// 8-connected blobs of a W x H mask.
std::vector<TBox> Blobs(const std::vector<char>& mask, int W, int H) {
    std::vector<char> seen(mask.size(), 0);
    std::vector<TBox> blobs;
    std::vector<int> stack;
    for (int start = 0; start < W * H; ++start) {
        if (!mask[start] || seen[start]) continue;
        TBox box;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % W, y = i / W;
            box.Add(x, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    const int j = ny * W + nx;
                    if (mask[j] && !seen[j]) seen[j] = 1, stack.push_back(j);
                }
        }
        blobs.push_back(box);
    }
    return blobs;
}

bool IsGround(const std::uint8_t* p) {
    return p[0] <= 2 && p[1] <= 2 && std::abs(p[2] - 128) <= 2;
}
bool IsShadow(const std::uint8_t* p) {
    return p[0] <= 3 && p[1] <= 3 && std::abs(p[2] - 128) >= 10;
}
bool IsTagLike(const std::uint8_t* p) {
    return std::abs(p[0] - p[1]) <= 1 && p[0] >= 8 && p[2] >= p[0] + 24;
}

struct TScene {
    std::vector<TBox> Figures, Tags, Shadows;
    std::string Describe() const {
        std::ostringstream o;
        o << Figures.size() << " figures:";
        for (const TBox& b : Figures)
            o << " " << b;
        o << "; " << Tags.size() << " tags:";
        for (const TBox& b : Tags)
            o << " " << b;
        o << "; " << Shadows.size() << " shadows:";
        for (const TBox& b : Shadows)
            o << " " << b;
        return o.str();
    }
};

// A tag candidate is a text box: at least 16 x 7 pixels, wider than high, mostly one flat colour,
// with some darker (text) pixels of the same grey in it.
bool IsTextBox(const TImage& img, const TBox& b) {
    if (b.W() < 16 || b.H() < 7 || b.W() < b.H() + b.H() / 4) return false;
    std::map<std::uint32_t, long> counts;
    for (int y = b.Y0; y <= b.Y1; ++y)
        for (int x = b.X0; x <= b.X1; ++x) {
            const std::uint8_t* p = img.At(x, y);
            if (IsTagLike(p)) ++counts[p[0] << 16 | p[1] << 8 | p[2]];
        }
    const auto flat = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& c) { return a.second < c.second; });
    const long boxArea = static_cast<long>(b.W()) * b.H();
    if (flat == counts.end() || flat->second * 3 < boxArea) return false;
    const int flatRed = static_cast<int>(flat->first >> 16);
    long text = 0;
    for (const auto& [colour, n] : counts)
        if (static_cast<int>(colour >> 16) <= flatRed - 16) text += n;
    return text * 25 >= boxArea && text * 10 <= boxArea * 7;
}

TScene ReadScene(const TImage& img) {
    const int W = img.Width, H = img.Height;
    auto overlay = [&](int x, int y) { return Inside(kStatusLine, x, y) || Inside(kRadar, x, y); };

    TScene scene;
    std::vector<char> tagMask(static_cast<std::size_t>(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            tagMask[y * W + x] = !overlay(x, y) && IsTagLike(img.At(x, y));
    for (const TBox& b : Blobs(tagMask, W, H))
        if (IsTextBox(img, b)) scene.Tags.push_back(b);
    auto inTag = [&](int x, int y) {
        return std::any_of(scene.Tags.begin(), scene.Tags.end(), [&](const TBox& t) {
            return x >= t.X0 && x <= t.X1 && y >= t.Y0 && y <= t.Y1;
        });
    };

    std::vector<char> shadowMask(tagMask.size(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            shadowMask[y * W + x] = !overlay(x, y) && IsShadow(img.At(x, y));
    for (const TBox& b : Blobs(shadowMask, W, H))
        if (b.Area >= 25) scene.Shadows.push_back(b);

    // Figures on a grid of 4 x 4 cells, so that a body, its weapon and the odd gap between limbs
    // make one blob; a cell counts when at least 3 of its pixels are skin.
    constexpr int kCell = 4;
    const int CW = W / kCell, CH = H / kCell;
    std::vector<char> cells(static_cast<std::size_t>(CW) * CH, 0);
    for (int cy = 0; cy < CH; ++cy)
        for (int cx = 0; cx < CW; ++cx) {
            int skin = 0;
            for (int y = cy * kCell; y < (cy + 1) * kCell; ++y)
                for (int x = cx * kCell; x < (cx + 1) * kCell; ++x) {
                    const std::uint8_t* p = img.At(x, y);
                    skin += !overlay(x, y) && !inTag(x, y) && !IsGround(p) && !IsShadow(p);
                }
            cells[cy * CW + cx] = skin >= 3;
        }
    for (TBox b : Blobs(cells, CW, CH)) {
        if (b.Area < 10) continue; // specks: a stray tag border, a few fogged pixels
        b.X0 *= kCell, b.Y0 *= kCell, b.X1 = b.X1 * kCell + kCell - 1,
                                      b.Y1 = b.Y1 * kCell + kCell - 1;
        scene.Figures.push_back(b);
    }
    return scene;
}

// Distance between two boxes along each axis (0 where they overlap).
int GapX(const TBox& a, const TBox& b) {
    return std::max({0, b.X0 - a.X1, a.X0 - b.X1});
}
int GapY(const TBox& a, const TBox& b) {
    return std::max({0, b.Y0 - a.Y1, a.Y0 - b.Y1});
}

struct TPlayersSeen {
    int Figures = 0, WithShadow = 0, WithTag = 0;
};

// Figures that stand on a shadow (shadow pixels touching or below the figure's lower half) and
// carry a name tag of their own (a text box over or just above or below the figure, used once).
TPlayersSeen CountPlayers(const TScene& scene) {
    TPlayersSeen seen;
    std::vector<bool> tagUsed(scene.Tags.size(), false);
    for (const TBox& f : scene.Figures) {
        ++seen.Figures;
        const int middle = (f.Y0 + f.Y1) / 2;
        seen.WithShadow +=
            std::any_of(scene.Shadows.begin(), scene.Shadows.end(), [&](const TBox& s) {
                return GapX(f, s) <= 8 && s.Y1 >= middle && s.Y0 <= f.Y1 + 24;
            });
        for (std::size_t i = 0; i < scene.Tags.size(); ++i) {
            const TBox& t = scene.Tags[i];
            if (tagUsed[i] || GapX(f, t) > 0 || GapY(f, t) > 40) continue;
            tagUsed[i] = true;
            ++seen.WithTag;
            break;
        }
    }
    return seen;
}

class FirstRun : public TScreenTest {
protected:
    static void Quit(const TXvfb& x, unsigned long window, TChildProcess& program) {
        x.Focus(window);
        x.Key({"Escape"});
        ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
        EXPECT_EQ(program.ExitCode(), 0) << program.Stderr();
    }

    // Starts build/velkor in WorkingDir and expects the sample players on screen: at least four
    // figures, each with its shadow and its name tag, and nothing on stderr.
    void ExpectSamplePlayers(const fs::path& WorkingDir) {
        TXvfb x;
        TChildProcess program = x.Start(kVelkorBinary, {}, VelkorOptions(WorkingDir));
        const auto window = x.FindWindow("^Velkor$", 10s);
        ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();

        // The players animate (a flip or a gesture can fold a figure for a moment), so a few
        // frames a little apart get a chance; the best one is judged.
        std::this_thread::sleep_for(1500ms);
        TPlayersSeen best;
        std::string report;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(700ms);
            TImage shot = x.Screenshot();
            const TScene scene = ReadScene(shot);
            const TPlayersSeen seen = CountPlayers(scene);
            if (attempt == 0 ||
                std::min(seen.WithShadow, seen.WithTag) > std::min(best.WithShadow, best.WithTag)) {
                best = seen, report = scene.Describe(), Screen = std::move(shot);
            }
            if (best.Figures >= 4 && best.WithShadow >= 4 && best.WithTag >= 4) break;
        }
        EXPECT_GE(best.Figures, 4) << report;
        EXPECT_GE(best.WithShadow, 4) << report;
        EXPECT_GE(best.WithTag, 4) << report;
        EXPECT_EQ(program.Stderr(), "");
        Quit(x, *window, program);
    }
};

} // namespace

// The README's steps: from the build folder, `./velkor` with the roster the build wrote.
TEST_F(FirstRun, TheSamplePlayersStandWithShadowsAndNameTags) {
    VELKOR_REQUIRE_X_TOOLS("xprop", "xdpyinfo");
    REQUIRE_SAMPLE_ROSTER();
    ExpectSamplePlayers(kBuild);
}

// The build's roster names its players relative to itself (Path=players/): `build/velkor`
// started from the repository root, or from any other folder, finds them all the same.
TEST_F(FirstRun, StartedFromAnotherFolderItFindsItsPlayers) {
    VELKOR_REQUIRE_X_TOOLS("xprop", "xdpyinfo");
    REQUIRE_SAMPLE_ROSTER();
    const TempDir elsewhere;
    for (const fs::path& folder : {fs::path(VELKOR_SOURCE_DIR), fs::path("/"), elsewhere.Path()}) {
        SCOPED_TRACE("started from " + folder.string());
        ASSERT_NO_FATAL_FAILURE(ExpectSamplePlayers(folder));
    }
}

// F12 saves the frame the program drew (read back from its colour buffer) as the next free
// velkor-NNNN.png of its working folder.
TEST_F(FirstRun, F12SavesTheDrawnFrameAsTheNextFreePng) {
    VELKOR_REQUIRE_X_TOOLS("xprop", "xdpyinfo");
    REQUIRE_SAMPLE_ROSTER();
    TScratchProgram scratch(SampleRoster());
    const std::string older = "an older screenshot that must survive";
    scratch.Dir.Write("velkor-0001.png", older);
    const fs::path savedFile = scratch.Dir.Path() / "velkor-0002.png";

    TXvfb x;
    TChildProcess program = x.Start(scratch.Binary.string(), {}, VelkorOptions(scratch.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    // Wait for the first frames-per-second figure: until then the status line is only the
    // hidden count, and the frame shown just before the saved one could still lack the caption.
    // With it, the status line reaches past x = 120.
    const TRect statusTail{120, 0, 120, 16};
    for (int i = 0; i < 100; ++i) {
        Screen = x.Screenshot();
        if (statusTail.W * statusTail.H - CountDarkPixels(Screen, statusTail, 200) >= 10) break;
        std::this_thread::sleep_for(100ms);
    }
    x.Focus(*window);
    x.Key({"F12"});

    // The file takes its name, written whole, just before the frame is shown: the screen is
    // captured as soon as the name appears, so it is as close as can be to the saved frame.
    for (int i = 0; i < 500 && !fs::exists(savedFile); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(savedFile)) << "no " << savedFile << "; stderr: " << program.Stderr();
    Screen = x.Screenshot();
    platform::TBitmap png;
    ASSERT_NO_THROW(platform::LoadPicture(savedFile.string(), png))
        << savedFile << " appeared before its picture was complete";

    EXPECT_EQ(ReadFileBytes(scratch.Dir.Path() / "velkor-0001.png"),
              std::vector<std::uint8_t>(older.begin(), older.end()))
        << "velkor-0001.png was overwritten";
    EXPECT_FALSE(fs::exists(scratch.Dir.Path() / "velkor-0003.png")) << "one key, one file";
    ASSERT_EQ(png.Width(), 640);
    ASSERT_EQ(png.Height(), 480);

    TImage frame;
    frame.Width = 640, frame.Height = 480;
    frame.Rgb.resize(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x0 = 0; x0 < 640; ++x0) {
            const std::uint32_t c = png.PixelRGB(x0, y);
            std::uint8_t* p = frame.Rgb.data() + (static_cast<std::size_t>(y) * 640 + x0) * 3;
            p[0] = static_cast<std::uint8_t>(c >> 16), p[1] = static_cast<std::uint8_t>(c >> 8),
            p[2] = static_cast<std::uint8_t>(c);
        }

    // The saved frame and the screen are not the same frame: the file is written before the
    // buffers swap and the screenshot comes some frames later, while the players animate, so
    // their limbs and shadows move (thousands of pixels in a tenth of a second). So:
    // - what does not animate must match exactly: the start of the status line ("Velkor - ",
    //   before the changing figures) and the radar (nobody walks, so its dots stay put). These
    //   also pin the orientation: a picture saved bottom-up puts them in the wrong corners.
    // - away from the figures and their shadows (their boxes in the saved frame, padded) the
    //   ground and the name tags stand still: nearly every pixel there must match. A wrong
    //   colour order, a shifted or a stale picture fails here.
    // - the figures stand at the same places in both.
    const TRect statusStart{0, 0, 52, 16};
    EXPECT_GE(52L * 16 - CountDarkPixels(frame, statusStart, 200), 20) << "no status text";
    EXPECT_GT(CountDarkPixels(frame, kRadar, 100), 0) << "no radar backdrop";
    EXPECT_EQ(CountDifferentPixels(frame, Screen, statusStart), 0);
    EXPECT_EQ(CountDifferentPixels(frame, Screen, kRadar), 0);

    const TScene saved = ReadScene(frame), shown = ReadScene(Screen);
    std::vector<TBox> moving = saved.Figures;
    moving.insert(moving.end(), saved.Shadows.begin(), saved.Shadows.end());
    long still = 0, stillChanged = 0;
    for (int y = 16; y < 480; ++y)
        for (int x0 = 0; x0 < 640; ++x0) {
            if (Inside(kRadar, x0, y)) continue;
            const bool nearFigure = std::any_of(moving.begin(), moving.end(), [&](const TBox& b) {
                return x0 >= b.X0 - 24 && x0 <= b.X1 + 24 && y >= b.Y0 - 24 && y <= b.Y1 + 24;
            });
            if (nearFigure) continue;
            ++still;
            const std::uint8_t *a = frame.At(x0, y), *b = Screen.At(x0, y);
            stillChanged +=
                std::abs(a[0] - b[0]) > 8 || std::abs(a[1] - b[1]) > 8 || std::abs(a[2] - b[2]) > 8;
        }
    EXPECT_GT(still, 640L * 480 / 2) << "the figures cover most of the frame?";
    EXPECT_LE(stillChanged * 200, still)
        << stillChanged << " of " << still << " pixels away from the figures differ";
    ASSERT_GE(saved.Figures.size(), 4u) << saved.Describe();
    // A figure may split into two blobs in one frame and not in the other (a weapon held
    // apart), so each saved figure only has to overlap one on screen.
    for (const TBox& f : saved.Figures)
        EXPECT_TRUE(std::any_of(shown.Figures.begin(), shown.Figures.end(),
                                [&](const TBox& g) { return GapX(f, g) == 0 && GapY(f, g) == 0; }))
            << "saved figure " << f << " is not on screen: " << shown.Describe();
    if (HasFailure())
        std::cout << "saved frame kept as " << SaveArtifact(frame, "F12-frame") << "\n";

    Quit(x, *window, program);
    EXPECT_EQ(program.Stderr(), "");
}

// A file-size limit (RLIMIT_FSIZE, here set on the running program) stops the save half-way:
// the program ignores SIGXFSZ, so it reports the write that failed and runs on, and neither the
// working folder nor the pictures folder it falls back to keeps any part of the picture.
TEST_F(FirstRun, F12UnderAFileSizeLimitIsReportedAndTheProgramRunsOn) {
    VELKOR_REQUIRE_X_TOOLS("xprop", "xdpyinfo");
    REQUIRE_SAMPLE_ROSTER();
    TScratchProgram scratch(SampleRoster());
    const fs::path home = scratch.Dir.Path() / "home";
    fs::create_directory(home);
    TProcessOptions options = VelkorOptions(scratch.Dir.Path());
    options.Env.emplace_back("HOME", home.string());
    options.Unset.push_back("XDG_CONFIG_HOME");
    const auto before = fs::directory_iterator(scratch.Dir.Path());
    std::vector<fs::path> names(fs::begin(before), fs::end(before));

    TXvfb x;
    TChildProcess program = x.Start(scratch.Binary.string(), {}, options);
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    const rlimit limit{4096, 4096}; // far below a 640 x 480 PNG
    ASSERT_EQ(::prlimit(program.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
    x.Focus(*window);
    x.Key({"F12"});

    for (int i = 0; i < 500 && program.Stderr().find("\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    const std::string err = program.Stderr();
    EXPECT_EQ(err, "velkor: Unable to write a screenshot in " + (home / "Pictures").string() +
                       ": " + std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(program.Running()) << "ended by signal " << program.TermSignal();
    std::vector<fs::path> after(fs::directory_iterator(scratch.Dir.Path()), {});
    std::sort(names.begin(), names.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names) << "a file was left in the working folder";
    std::error_code absent;
    EXPECT_TRUE(fs::is_empty(home / "Pictures", absent))
        << "a file was left in the pictures folder";
}

// Shift+F12 records the window: a notice says it records; the selected player walks (Up held)
// and Shift+F12 stops it; the recording is saved as the next free velkor-NNNN.webp of the
// working folder and its path printed. libwebp's own tools read it back: webpmux gives the
// canvas, the loop and each frame's time (at most 25 frames a second, real time kept), its
// decoder the frames, which show the scene (the ground's colour where nothing stands, the
// players where the screen showed them) and change as the player walks. A second recording,
// still running when Escape ends the program, is saved before it ends.
TEST_F(FirstRun, ShiftF12RecordsTheWindowAsAnAnimatedWebP) {
    VELKOR_REQUIRE_X_TOOLS("xprop", "xdpyinfo");
    REQUIRE_SAMPLE_ROSTER();
    if (!fs::exists("/usr/bin/webpmux"))
        GTEST_SKIP() << "webpmux is absent: scripts/install-deps tests installs it (webp)";
    TScratchProgram scratch(SampleRoster());
    TXvfb x;
    TChildProcess program = x.Start(scratch.Binary.string(), {}, VelkorOptions(scratch.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    WaitForPlayers(x);
    // The players drawn (on a busy machine the tags may show a frame before the figures do).
    const TImage before =
        x.WaitForScreen([](const TImage& s) { return ReadScene(s).Figures.size() >= 4; });
    const TScene standing = ReadScene(before);
    ASSERT_GE(standing.Figures.size(), 4u) << standing.Describe();

    // The notice's strip under the status line: the fog's blue, then the notice's dark backdrop.
    const TRect noticeStrip{0, 18, 120, 12};
    EXPECT_EQ(CountDarkPixels(before, noticeStrip, 100), 0);
    x.Focus(*window);
    x.Key({"shift+F12"});
    Screen = x.WaitForScreen(
        [&](const TImage& s) { return CountDarkPixels(s, noticeStrip, 100) > 600; }, 3s);
    EXPECT_GT(CountDarkPixels(Screen, noticeStrip, 100), 600) << "no notice of the recording";
    std::this_thread::sleep_for(500ms);
    x.KeyDown("Up");
    std::this_thread::sleep_for(1500ms);
    x.KeyUp("Up");
    const auto stopAt = std::chrono::steady_clock::now();
    x.Key({"shift+F12"});
    const fs::path first = scratch.Dir.Path() / "velkor-0001.webp";
    while (!fs::exists(first) && std::chrono::steady_clock::now() - stopAt < 10s)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(first)) << "no " << first << "; stderr: " << program.Stderr();
    for (int i = 0; i < 100 && program.Stdout().find(".webp\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(program.Stdout(), "./velkor-0001.webp\n");

    const TRunResult info = RunToEnd("/usr/bin/webpmux", {"-info", first.string()});
    ASSERT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find("Canvas size: 640 x 480"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("Loop Count : 0"), std::string::npos) << info.Out;
    std::vector<int> durations;
    const std::regex frameLine("\\n *\\d+: +(?:\\S+ +){5}(\\d+)");
    for (auto it = std::sregex_iterator(info.Out.begin(), info.Out.end(), frameLine);
         it != std::sregex_iterator(); ++it)
        durations.push_back(std::stoi((*it)[1].str()));
    const std::regex countLine("Number of frames: (\\d+)");
    std::smatch count;
    ASSERT_TRUE(std::regex_search(info.Out, count, countLine)) << info.Out;
    ASSERT_EQ(durations.size(), std::stoul(count[1].str())) << info.Out;
    const int total = std::accumulate(durations.begin(), durations.end(), 0);
    const double rate = durations.size() * 1000.0 / total;
    std::cout << "recorded " << durations.size() << " frames over " << total << " ms: " << rate
              << " frames a second\n";
    // From the first frame after the first Shift+F12 to the second: the 2 s waited and the
    // keys' own time.
    EXPECT_GE(total, 1900);
    EXPECT_LE(total, 8000);
    EXPECT_LE(durations.size(), static_cast<std::size_t>(total / 40 + 1)) << "over 25 a second";
    EXPECT_GE(rate, 5) << "hardly any frames";
    for (std::size_t i = 0; i + 1 < durations.size(); ++i)
        EXPECT_GE(durations[i], 20) << "frame " << i + 1;

    const TWebPFrames clip = DecodeWebP(first);
    ASSERT_EQ(clip.Frames.size(), durations.size());
    ASSERT_EQ(clip.Width, 640);
    ASSERT_EQ(clip.Height, 480);
    const auto toImage = [](const std::vector<std::uint8_t>& rgba) {
        TImage image;
        image.Width = 640, image.Height = 480;
        image.Rgb.resize(640 * 480 * 3);
        for (std::size_t i = 0; i < 640 * 480; ++i)
            std::copy_n(rgba.data() + i * 4, 3, image.Rgb.data() + i * 3);
        return image;
    };
    const TImage start = toImage(clip.Frames.front()), end = toImage(clip.Frames.back());
    // Lossy: the ground is the fog's blue within a few levels.
    const auto ground = [](const std::uint8_t* p) {
        return p[0] <= 12 && p[1] <= 12 && std::abs(p[2] - 128) <= 12;
    };
    const auto nearStanding = [&](int px, int py) {
        for (const auto* boxes : {&standing.Figures, &standing.Tags, &standing.Shadows})
            for (const TBox& b : *boxes)
                if (px >= b.X0 - 16 && px <= b.X1 + 16 && py >= b.Y0 - 16 && py <= b.Y1 + 16)
                    return true;
        return false;
    };
    long away = 0, awayGround = 0;
    for (int py = 40; py < 480; ++py)
        for (int px = 0; px < 640; ++px)
            if (!Inside(kRadar, px, py) && !nearStanding(px, py))
                ++away, awayGround += ground(start.At(px, py));
    EXPECT_GT(away, 640L * 440 / 2);
    EXPECT_GE(awayGround * 100, away * 97) << "the first frame is not the scene's ground";
    for (const TBox& f : standing.Figures) {
        long onFigure = 0;
        for (int py = f.Y0; py <= f.Y1; ++py)
            for (int px = f.X0; px <= f.X1; ++px)
                onFigure += !ground(start.At(px, py));
        EXPECT_GE(onFigure * 5, static_cast<long>(f.W()) * f.H())
            << "the first frame has no player where the screen showed " << f;
    }
    EXPECT_GT(CountDifferentPixels(start, end, {0, 40, 640, 380}, 40), 2000)
        << "the player walked, but the last frame looks like the first";
    if (HasFailure()) {
        std::cout << "first frame kept as " << SaveArtifact(start, "recording-first") << "\n";
        std::cout << "last frame kept as " << SaveArtifact(end, "recording-last") << "\n";
    }

    // Escape while recording: saved before the program ends.
    x.Key({"shift+F12"});
    std::this_thread::sleep_for(1s);
    Quit(x, *window, program);
    const fs::path second = scratch.Dir.Path() / "velkor-0002.webp";
    ASSERT_TRUE(fs::exists(second)) << "Escape lost the recording";
    EXPECT_GE(DecodeWebP(second).Frames.size(), 5u);
    EXPECT_EQ(program.Stdout(), "./velkor-0001.webp\n./velkor-0002.webp\n");
    EXPECT_EQ(program.Stderr(), "");
}

// The frames read no file: the pictures folder, which comes from user-dirs.dirs, is looked up
// for F12's picture only. An inotify watch on that file sees any open of it while the demo
// draws its frames (VELKOR_BENCH_FRAMES ends the run after them); start-up reads it neither.
TEST_F(FirstRun, FramesDoNotReadTheUserDirsFile) {
    VELKOR_REQUIRE_X_TOOLS();
    REQUIRE_SAMPLE_ROSTER();
    TScratchProgram scratch(SampleRoster());
    const fs::path home = scratch.Dir.Path() / "home";
    const std::string userDirs =
        scratch.Dir.Write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    TProcessOptions options = VelkorOptions(scratch.Dir.Path());
    options.Env.insert(options.Env.end(), {{"HOME", home.string()}, {"VELKOR_BENCH_FRAMES", "30"}});
    options.Unset.push_back("XDG_CONFIG_HOME");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch, userDirs.c_str(), IN_OPEN), 0) << std::strerror(errno);

    TXvfb x;
    TChildProcess program = x.Start(scratch.Binary.string(), {}, options);
    ASSERT_TRUE(program.Wait(30s)) << "40 frames not drawn in 30 s";
    EXPECT_EQ(program.ExitCode(), 0) << program.Stderr();
    EXPECT_EQ(program.Stdout().rfind("frame-ms ", 0), 0u) << program.Stdout();
    // Opens not yet read are merged into one event: any event at all is an open.
    alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
    const bool opened = ::read(watch, event, sizeof event) > 0;
    ::close(watch);
    EXPECT_FALSE(opened) << userDirs << " was opened while the frames were drawn";
}

// On a screen larger than the program's 640 x 480, a mode switch would show. Fullscreen=0 must
// leave the screen at its size and the window a plain fixed 640 x 480 window at the origin.
// Fullscreen=1 there finds no 640 x 480 mode and so runs in the screen's own mode, its picture
// still drawn for its 640 x 480 window. Without a window manager the full-screen request leaves
// one trace: SDL lifts a fixed window's size limits (WM_NORMAL_HINTS minimum = maximum =
// 640 x 480) when it makes the window full screen. On a 640 x 480 screen, whose mode is the one
// asked for, comparing Fullscreen=1 with Fullscreen=0 shows the option is read and honoured.
TEST_F(FirstRun, FullscreenZeroLeavesTheScreenAlone) {
    VELKOR_REQUIRE_X_TOOLS("xprop", "xdpyinfo");
    REQUIRE_SAMPLE_ROSTER();
    TXvfb large(1024, 768);
    TXvfb exact(640, 480);
    auto screenSize = [&](const TXvfb& x) {
        const std::string info = x.Tool("xdpyinfo", {});
        const auto at = info.find("dimensions:");
        std::istringstream in(at == std::string::npos ? "" : info.substr(at + 11));
        std::string size;
        in >> size;
        return size;
    };
    ASSERT_EQ(screenSize(large), "1024x768");

    struct TRun {
        TWindowGeometry Geometry;
        std::string Hints, ScreenWhileRunning, ScreenAfter;
        TImage Picture;
    };
    auto run = [&](const TXvfb& x, const std::string& fullscreen, TRun& r) {
        TScratchProgram scratch(SampleRoster("Fullscreen=" + fullscreen + "\n"));
        TChildProcess program =
            x.Start(scratch.Binary.string(), {}, VelkorOptions(scratch.Dir.Path()));
        const auto window = x.FindWindow("^Velkor$", 10s);
        ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
        std::this_thread::sleep_for(1500ms); // past the first frames-per-second caption
        r.Geometry = x.Geometry(*window);
        r.Hints = x.Tool("xprop", {"-id", std::to_string(*window), "WM_NORMAL_HINTS"});
        r.ScreenWhileRunning = screenSize(x);
        r.Picture = x.Screenshot();
        Quit(x, *window, program);
        r.ScreenAfter = screenSize(x);
    };
    TRun windowed, noSuchMode, exactWindowed, exactFull;
    ASSERT_NO_FATAL_FAILURE(run(large, "0", windowed));
    ASSERT_NO_FATAL_FAILURE(run(large, "1", noSuchMode));
    ASSERT_NO_FATAL_FAILURE(run(exact, "0", exactWindowed));
    ASSERT_NO_FATAL_FAILURE(run(exact, "1", exactFull));

    for (const TRun* r : {&windowed, &noSuchMode}) {
        SCOPED_TRACE(r == &windowed ? "Fullscreen=0" : "Fullscreen=1 without a 640 x 480 mode");
        Screen = r->Picture;
        EXPECT_EQ(r->ScreenWhileRunning, "1024x768");
        EXPECT_EQ(r->ScreenAfter, "1024x768");
        EXPECT_EQ(r->Geometry.X, 0);
        EXPECT_EQ(r->Geometry.Y, 0);
        EXPECT_EQ(r->Geometry.Width, 640);
        EXPECT_EQ(r->Geometry.Height, 480);
        EXPECT_NE(r->Hints.find("minimum size: 640 by 480"), std::string::npos) << r->Hints;
        EXPECT_NE(r->Hints.find("maximum size: 640 by 480"), std::string::npos) << r->Hints;
        // The picture fills the window and nothing else: the rest of the screen stays black,
        // and the status line is in its place at the window's top left.
        EXPECT_EQ(CountDarkPixels(Screen, {640, 0, 384, 768}), 384L * 768);
        EXPECT_EQ(CountDarkPixels(Screen, {0, 480, 640, 288}), 640L * 288);
        EXPECT_LT(CountDarkPixels(Screen, {0, 0, 640, 480}), 640L * 480 / 2);
        EXPECT_GT(MeanColour(Screen, {2, 2, 120, 10}).R, 20)
            << "no white status text at the top left";
    }

    EXPECT_NE(exactWindowed.Hints.find("minimum size: 640 by 480"), std::string::npos)
        << exactWindowed.Hints;
    EXPECT_EQ(exactFull.Hints.find("minimum size"), std::string::npos)
        << "the Fullscreen=1 run made no full-screen request:\n"
        << exactFull.Hints;
    EXPECT_EQ(exactFull.ScreenAfter, "640x480") << "the screen's mode was not restored";
}
