// Helpers shared by the tests: where the real data lives, scratch folders, and a fixture
// with a current offscreen OpenGL context.
#pragma once

#include "platform/offscreen_gl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// ../shared/data beside the project, or empty when it is absent or hidden: with
// VELKOR_NO_SHARED_DATA set (to anything but "" or "0") every test runs as on a clone without it.
std::filesystem::path SharedDataDir();
// Whether VELKOR_NO_SHARED_DATA hides ../shared/data.
bool SharedDataHidden();

// A player folder and one of its body skins, named as a roster names them ("folder/skin").
struct PlayerEntry {
    const char* Folder;
    const char* Skin;
};

// The eight players of ../shared/data/players (skins and model files in lower case, whatever the
// files on disk are called).
inline constexpr PlayerEntry RealPlayers[] = {
    {"zarlag", "zarlag"}, {"UfoPS", "PSuit"}, {"potator", "potator"}, {"slith", "slith"},
    {"vicar", "vernon"},  {"barny", "pine"},  {"fulimo", "fulimo"},   {"karrot", "carrot"}};

// Skips the calling test with a clear message when ../shared/data is absent.
#define VELKOR_REQUIRE_SHARED_DATA()                                                               \
    do {                                                                                           \
        if (testing_support::SharedDataDir().empty())                                              \
            GTEST_SKIP() << "../shared/data is absent"                                             \
                         << (testing_support::SharedDataHidden() ? " (VELKOR_NO_SHARED_DATA)"      \
                                                                 : "")                             \
                         << ": real model and picture files not tested";                           \
    } while (0)

// The build's own sample players, in the order of the roster the build writes beside them
// (build/velkor.ini); tools/make-sample-players writes them into build/players/ (keep the two
// lists in step).
inline constexpr PlayerEntry SamplePlayers[] = {{"ranger", "ranger"},
                                                {"vanguard", "vanguard"},
                                                {"nomad", "nomad"},
                                                {"warden", "warden"},
                                                {"ranger", "arctic"}};

// build/players, or empty when the build has not written the sample players there.
std::filesystem::path SamplePlayersDir();

// What a test draws when it needs players only to have something to draw: the real players of
// ../shared/data/players when they are there, else the build's sample players, so that a clone
// without the shared data still runs it.
struct TPlayersToDraw {
    std::filesystem::path Dir; // the players folder (absolute); empty when neither is there
    bool Real = false;         // Dir holds RealPlayers (else SamplePlayers)
    // The players named in both lists: the real ones or the sample ones.
    const PlayerEntry* begin() const {
        return Real ? std::begin(RealPlayers) : std::begin(SamplePlayers);
    }
    const PlayerEntry* end() const {
        return Real ? std::end(RealPlayers) : std::end(SamplePlayers);
    }
    std::size_t size() const { return static_cast<std::size_t>(end() - begin()); }
    // The roster entry "folder/skin" of player I (modulo the count).
    std::string Entry(std::size_t I) const;
    const char* What() const { return Real ? "the real players" : "the sample players"; }
};
TPlayersToDraw PlayersToDraw();

// Declares the TPlayersToDraw Var, or skips the calling test with a clear message when neither
// ../shared/data/players nor the build's sample players are there.
#define VELKOR_REQUIRE_PLAYERS_TO_DRAW(Var)                                                        \
    const testing_support::TPlayersToDraw Var = testing_support::PlayersToDraw();                  \
    do {                                                                                           \
        if (Var.Dir.empty())                                                                       \
            GTEST_SKIP() << "neither ../shared/data/players nor the build's sample players "       \
                            "(build/players/, written by the build) are there: nothing to draw";   \
    } while (0)

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return Dir; }
    // Writes a file below the folder and returns its full path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path Dir;
};

// $HOME set to Home, and XDG_CONFIG_HOME unset, while the object lives (where the XDG pictures
// folder is looked for); both as they were after.
class THome {
public:
    explicit THome(const std::string& Home);
    ~THome();
    THome(const THome&) = delete;
    THome& operator=(const THome&) = delete;

private:
    std::string Old, OldConfig;
};

// The current folder changed to Folder, made when missing, while the object lives; the one
// before given back after.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::filesystem::path& Folder);
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    std::filesystem::path Previous;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
// The lines of Text, without their '\n'.
std::vector<std::string> Lines(const std::string& Text);

// Makes a FIFO at Path (ASSERTs that it could).
void MakeFifo(const std::filesystem::path& Path);
// Runs Call, which may open the FIFO at Fifo, and tells whether it came back within Limit on
// its own. If it did not, it is waiting for a writer: the FIFO is opened for writing (and
// closed) so that it can come back, and the answer is false.
bool ReturnsWithoutAWriter(const std::filesystem::path& Fifo, const std::function<void()>& Call,
                           std::chrono::milliseconds Limit = std::chrono::seconds(2));

// A test fixture with a current OpenGL context of Width x Height (640 x 480 by default).
class GLTest : public ::testing::Test {
protected:
    explicit GLTest(int width = 640, int height = 480) : W(width), H(height) {}
    void SetUp() override;
    void TearDown() override;
    // RGBA of the pixel at (x, y) of the colour buffer, y from the bottom as GL counts it.
    std::uint32_t ReadPixel(int x, int y) const;
    // The whole colour buffer, RGBA, bottom row first.
    std::vector<std::uint8_t> ReadPixels() const;

    int W, H;
    std::unique_ptr<platform::TOffscreenGL> Context;
};

} // namespace testing_support
