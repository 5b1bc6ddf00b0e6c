// The rasteriser threads the demo asks Mesa's llvmpipe for before its first context (gl_setup.h):
// the CPUs it may run on, at most MostRasteriserThreads, and never in place of the user's own
// LP_NUM_THREADS.
#include "gl/gl_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sched.h>

namespace {

TEST(RasteriserThreads, TheCpusUpToTheMostUnlessTheUserChose) {
    setenv("LP_NUM_THREADS", "7", 1);
    ChooseRasteriserThreads();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "7") << "the user's choice is kept";

    unsetenv("LP_NUM_THREADS");
    ChooseRasteriserThreads();
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    const std::string expected = std::to_string(std::min(CPU_COUNT(&cpus), MostRasteriserThreads));
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::getenv("LP_NUM_THREADS"), expected);
    unsetenv("LP_NUM_THREADS");
}

} // namespace
