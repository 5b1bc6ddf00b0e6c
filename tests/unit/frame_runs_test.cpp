// Frames grouped into runs by their names, as info lists them and the export names animations.
#include "models/frame_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both ends are included and numbers are padded with zeros: Numbered("run", 1, 6, 2) gives run01
// to run06. Width must be at least the digits of To, or the unsigned subtraction wraps.
std::vector<std::string> Numbered(const std::string& Stem, int From, int To, int Width) {
    std::vector<std::string> names;
    for (int i = From; i <= To; ++i) {
        std::string digits = std::to_string(i);
        names.push_back(Stem + std::string(static_cast<std::size_t>(Width) - digits.size(), '0') +
                        digits);
    }
    return names;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> Parts) {
    std::vector<std::string> all;
    for (auto& p : Parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each run ends in "; ", the last one too, so the expected texts end that way and no runs give an
// empty string. First and Last are frame indices from 0: stand01 to stand40 are listed as 0-39.
std::string Listed(const std::vector<TFrameRun>& Runs) {
    std::string out;
    for (const TFrameRun& r : Runs)
        out += r.Name + " " + std::to_string(r.First) + "-" + std::to_string(r.Last) + "; ";
    return out;
}

} // namespace

// Two cases pull against each other: pain104 to pain201 jumps, so the leading digit goes into the
// names pain1 and pain2, while Frame099 to Frame100 counts on and stays one run.
TEST(FrameRuns, NamesAsModelMakersNumberThem) {
    const struct {
        const char* What;
        std::vector<std::string> Names;
        const char* Runs;
    } cases[] = {
        {"Quake's two-digit runs", Joined({Numbered("stand", 1, 40, 2), Numbered("run", 1, 6, 2)}),
         "stand 0-39; run 40-45; "},
        {"the leading digit names the run",
         Joined({Numbered("pain", 101, 104, 3), Numbered("pain", 201, 204, 3)}),
         "pain1 0-3; pain2 4-7; "},
        {"one count over a hundred", Numbered("Frame", 0, 197, 3), "Frame 0-197; "},
        {"trailing spaces and NULs", {"jump1  ", std::string("jump2\0", 6), "jump3"},
         "jump 0-2; "},
        {"a number that does not count on", {"walk1", "walk2", "walk7"}, "walk 0-1; walk 2-2; "},
        {"names without digits", {"base", "base", "other"}, "base 0-1; other 2-2; "},
        {"digits alone", {"0", "1", "2"}, "0 0-2; "},
        {"a stem met again", {"a1", "a2", "b1", "a1"}, "a 0-1; b 2-2; a 3-3; "},
        {"no frames", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listed(FrameRuns(c.Names)), c.Runs) << c.What;
}
