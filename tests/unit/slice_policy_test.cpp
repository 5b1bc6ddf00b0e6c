// When the players of a frame go to the rasteriser in slices (TSlicePolicy, scene.h). Only
// StartFrame is called: no player is sent, so no GL call is made.
#include "app/scene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SlicePolicy, SlicesOnlyAFrameOfSeveralSlicesWithFewThreads) {
    constexpr int Slice = TSlicePolicy::SliceTriangles;
    constexpr int Most = TSlicePolicy::MostThreadsForSlices;
    struct Case {
        const char* Name;
        int Threads;
        int Triangles;
        const char* Forced; // VELKOR_SLICES, or nullptr
        bool Sliced;
    };
    const Case cases[] = {
        {"two threads, 64 players' worth", 2, 100'000, nullptr, true},
        {"the most threads that slice", Most, 100'000, nullptr, true},
        {"one thread more", Most + 1, 100'000, nullptr, false},
        {"no thread: the rasteriser works on this one", 0, 100'000, nullptr, false},
        {"a frame of one slice", 2, Slice, nullptr, false},
        {"a frame just over one slice", 2, Slice + 1, nullptr, true},
        {"a frame of one slice, slices forced on", Most + 1, Slice, "on", false},
        {"slices forced on", Most + 1, 100'000, "on", true},
        {"slices forced off", 2, 100'000, "off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Forced)
            setenv("VELKOR_SLICES", c.Forced, 1);
        else
            unsetenv("VELKOR_SLICES");
        TSlicePolicy policy(c.Threads);
        policy.StartFrame(c.Triangles);
        EXPECT_EQ(policy.SlicesThisFrame(), c.Sliced);
        policy.StartFrame(0);
        EXPECT_FALSE(policy.SlicesThisFrame()) << "an empty frame";
    }
    unsetenv("VELKOR_SLICES");
}

} // namespace
