// A long run of the real program under seeded random input, on the real players of
// ../shared/data/players (or, where it is absent, the build's own sample players of
// build/players/): 64 roster entries cycling through every player and its skins. Arrows held
// and tapped, Space, Page Up / Down, Insert, the model maker's F1 to F8 (Shift too) and wheel
// notches, Backspace, typed text, F12 and mouse drags arrive in a random order for
// VELKOR_ENDURANCE_SECONDS seconds; then Escape. What must hold: the program runs all the while,
// its resident memory stays flat after a warm-up, Escape ends it with status 0 and nothing on
// stderr (so, in a sanitized build, no sanitizer report).
//
// The test runs only when VELKOR_ENDURANCE_SECONDS is set (scripts/endurance sets it, and
// scripts/run-tests runs it for one minute on the sanitized build). The seed is printed at the
// start and with every failure; VELKOR_ENDURANCE_SEED=N gives the same input again (the timing
// of the frames, and so what the input meets, still differs from run to run). The program runs
// from a scratch folder, where F12 writes its pictures; the folder goes with the test.
#include "platform/ascii.h"
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRosterEntries = 64;
// Memory is compared from the end of the warm-up (a quarter of the run, at least 10 s: every
// model, skin and tag texture made, the allocator's caches filled) to the end of the run.
constexpr double kWarmUpShare = 0.25;
constexpr auto kMinWarmUp = 10s;
// Readings swing by some ten megabytes from second to second, so levels are compared: the lowest
// of the last kLevelSamples readings may exceed the highest of the kLevelSamples readings that
// end the warm-up by kToleranceKiB at most. The rasteriser's memory for a frame follows the view
// and the allocator keeps what the heaviest frame so far needed, so a walk that reaches a
// heavier view late ends higher without anything being lost: one seed (3141657389) ends 18 to
// 22 MiB above its warm-up, run after run, on code that holds nothing more. Past the warm-up, a
// leak of 750 KiB a second in the one-minute run (75 in a ten-minute one) still goes past.
constexpr std::size_t kLevelSamples = 5;
constexpr long kToleranceKiB = 32 * 1024;
// AddressSanitizer holds freed memory back (its quarantine, 256 MiB by default) before it reuses
// it, so a sanitized program grows until the quarantine is full, leak or not. Each F12 and each
// renamed tag frees some hundred kilobytes: a quarantine this size fills within the warm-up.
constexpr const char* kQuarantine = "quarantine_size_mb=16";

// "folder/skin" for every body skin of every player folder: the folder's .pcx files except the
// weapon's skin and the 32 x 32 icons (NAME_i.pcx). Sorted, so that a seed means one roster.
std::vector<std::vector<std::string>> PlayerSkins(const fs::path& Players) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(Players))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    std::vector<std::vector<std::string>> skins;
    for (const fs::path& folder : folders) {
        std::vector<std::string> names;
        for (const auto& file : fs::directory_iterator(folder)) {
            const std::string stem = file.path().stem().string();
            const std::string lower = platform::AsciiLower(stem);
            if (platform::AsciiLower(file.path().extension().string()) != ".pcx" ||
                lower == "weapon" || (lower.size() > 2 && lower.ends_with("_i")))
                continue;
            names.push_back(folder.filename().string() + "/" + stem);
        }
        std::sort(names.begin(), names.end());
        if (!names.empty()) skins.push_back(names);
    }
    return skins;
}

// kRosterEntries entries: entry i is player i modulo the player count, with that player's
// skins taken in turn.
std::string EnduranceRoster(const fs::path& Players) {
    const auto skins = PlayerSkins(Players);
    std::string ini = "[Options]\nPath=" + Players.string() + "/\n[Velkor]\n";
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRosterEntries) && !skins.empty(); ++i) {
        const auto& own = skins[i % skins.size()];
        // Appended piece by piece: GCC 12 at -O3 takes "p" + std::to_string(...) for an
        // overlapping copy (a false -Wrestrict).
        ini += 'p';
        ini += std::to_string(i + 1);
        ini += '=';
        ini += own[i / skins.size() % own.size()];
        ini += '\n';
    }
    return ini;
}

// Resident memory of a process in KiB (VmRSS of /proc/PID/status); -1 once it is gone.
long ResidentKiB(pid_t Pid) {
    std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The random input, one action at a time, from a seeded generator.
class TRandomInput {
public:
    TRandomInput(const TXvfb& Server, std::uint64_t Seed) : X(Server), Random(Seed) {}

    // One action, then a pause of up to 100 ms. Returns what it did, for the log.
    std::string Next() {
        const int roll = Between(0, 99);
        std::string done;
        if (roll < 25) {
            const std::string key = Pick({"Up", "Down", "Left", "Right"});
            const int ms = Between(50, 800);
            X.KeyDown(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            X.KeyUp(key);
            done = "hold " + key + " " + std::to_string(ms) + " ms";
        } else if (roll < 50) {
            const std::string key =
                Pick({"Up",       "Down", "Left", "Right",    "space", "Prior",    "Next",
                      "Insert",   "F1",   "F2",   "shift+F2", "F3",    "shift+F3", "F4",
                      "shift+F4", "F5",   "F6",   "F7",       "F8",    "wheel"});
            if (key == "wheel") {
                const std::string button = Between(0, 1) == 0 ? "4" : "5";
                const int n = Between(1, 8);
                X.Tool("xdotool",
                       {"click", "--repeat", std::to_string(n), "--delay", "10", button});
                done = std::to_string(n) + " x wheel " + button;
            } else {
                X.Key({key});
                done = key;
            }
        } else if (roll < 65) {
            std::string text;
            for (int i = Between(1, 12); i > 0; --i)
                text += Pick({"a", "Z", "7", " ", "-", "!", "/", "\xC3\xA9", "\xC3\xBC", "~"});
            X.Type(text);
            done = "type \"" + text + "\"";
        } else if (roll < 77) {
            const int n = Between(1, 14);
            X.Key(std::vector<std::string>(static_cast<std::size_t>(n), "BackSpace"));
            done = std::to_string(n) + " x BackSpace";
        } else if (roll < 97) {
            const int x0 = Between(0, 639), y0 = Between(0, 479);
            const int x1 = Between(0, 639), y1 = Between(0, 479);
            const int button = Between(0, 4) == 0 ? 3 : 1;
            X.Drag(x0, y0, x1, y1, button, Between(2, 12));
            done = "drag " + std::to_string(button);
        } else {
            X.Key({"F12"});
            ++Screenshots;
            done = "F12";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 100)));
        ++Actions;
        return done;
    }
    int Actions = 0, Screenshots = 0;

private:
    int Between(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
    std::string Pick(const std::vector<std::string>& Choices) {
        return Choices[static_cast<std::size_t>(Between(0, static_cast<int>(Choices.size()) - 1))];
    }
    const TXvfb& X;
    std::mt19937_64 Random;
};

class Endurance : public TScreenTest {};

} // namespace

TEST_F(Endurance, RandomInputOnSixtyFourPlayersLeavesMemoryFlatAndEndsCleanly) {
    const char* secondsText = std::getenv("VELKOR_ENDURANCE_SECONDS");
    if (!secondsText || std::atoi(secondsText) <= 0)
        GTEST_SKIP() << "VELKOR_ENDURANCE_SECONDS is not set: the endurance run is left to "
                        "scripts/endurance (and scripts/run-tests)";
    VELKOR_REQUIRE_X_TOOLS();
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(drawn);
    const fs::path& players = drawn.Dir;

    const auto duration = std::chrono::seconds(std::atoi(secondsText));
    const char* seedText = std::getenv("VELKOR_ENDURANCE_SEED");
    const std::uint64_t seed =
        seedText ? std::strtoull(seedText, nullptr, 10) : std::random_device{}();
    std::cout << "endurance: " << duration.count() << " s on " << drawn.What() << " of "
              << players.string() << ", VELKOR_ENDURANCE_SEED=" << seed << std::endl;
    SCOPED_TRACE("VELKOR_ENDURANCE_SEED=" + std::to_string(seed) + " gives this input again");

    TScratchProgram copy(EnduranceRoster(players));
    TXvfb x;
    TProcessOptions options = VelkorOptions(copy.Dir.Path());
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.Env.emplace_back("ASAN_OPTIONS",
                             asan && *asan ? std::string(asan) + ":" + kQuarantine : kQuarantine);
    TChildProcess program = x.Start(copy.Binary.string(), {}, options);
    const auto window = x.FindWindow("^Velkor$", 60s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    x.Focus(*window);

    TRandomInput input(x, seed);
    std::vector<long> samples; // resident KiB, about one a second
    std::vector<std::string> recent;
    const auto start = Clock::now();
    const auto warmUp = std::max<Clock::duration>(
        kMinWarmUp, std::chrono::duration_cast<Clock::duration>(duration * kWarmUpShare));
    std::size_t warmUpSample = 0;
    auto nextSample = start;
    while (Clock::now() - start < duration && program.Running()) {
        recent.push_back(input.Next());
        if (recent.size() > 20) recent.erase(recent.begin());
        if (Clock::now() >= nextSample) {
            samples.push_back(ResidentKiB(program.Pid()));
            if (Clock::now() - start < warmUp) warmUpSample = samples.size() - 1;
            nextSample += 1s;
        }
    }
    std::ostringstream last;
    for (const std::string& action : recent)
        last << "\n  " << action;
    ASSERT_TRUE(program.Running())
        << "the program ended under the input; its last actions:" << last.str()
        << "\nstderr: " << program.Stderr();

    std::ostringstream series;
    for (std::size_t i = 0; i < samples.size(); ++i)
        series << (i ? " " : "") << samples[i] / 1024;
    std::cout << "endurance: resident MiB, one a second: " << series.str() << "\n";
    std::cout << "endurance: " << input.Actions << " actions, " << input.Screenshots
              << " of them F12" << std::endl;
    ASSERT_GE(warmUpSample + 1, kLevelSamples) << "too few readings in the warm-up";
    ASSERT_GE(samples.size(), warmUpSample + 1 + kLevelSamples) << "the run is too short";
    const auto warm = samples.begin() + static_cast<long>(warmUpSample + 1);
    const long base = *std::max_element(warm - static_cast<long>(kLevelSamples), warm);
    const long end =
        *std::min_element(samples.end() - static_cast<long>(kLevelSamples), samples.end());
    EXPECT_LE(end - base, kToleranceKiB)
        << "resident memory grew from " << base / 1024 << " MiB at the end of the warm-up to "
        << end / 1024 << " MiB";

    Screen = x.Screenshot();
    x.Focus(*window);
    const auto escaped = Clock::now();
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape))
        << "still running " << kEndAfterEscape.count() << " s after Escape";
    std::cout
        << "endurance: ended "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - escaped).count()
        << " ms after Escape" << std::endl;
    EXPECT_EQ(program.ExitCode(), 0) << "signal " << program.TermSignal();
    EXPECT_EQ(program.Stderr(), "");

    // F12 wrote pictures into the scratch folder, each a PNG (the folder goes with the test).
    int pictures = 0;
    for (const auto& file : fs::directory_iterator(copy.Dir.Path()))
        if (file.path().extension() == ".png") {
            ++pictures;
            std::ifstream in(file.path(), std::ios::binary);
            char signature[8] = {};
            in.read(signature, 8);
            EXPECT_EQ(std::string(signature + 1, 3), "PNG") << file.path();
        }
    if (input.Screenshots > 0) {
        EXPECT_GT(pictures, 0) << "F12 wrote no picture";
    }
}
