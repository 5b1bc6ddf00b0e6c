// The frames-per-second figure: the timer tick takes the frames painted since the last tick and
// zeroes the count in one exchange; the periodic timer calls back on its own thread, on time, and
// never after it is stopped.
#include "app/velkor1.h"
#include "platform/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(FpsTimer, TickTurnsTheFrameCountIntoTheFigure) {
    TGLForm form;
    GLForm = &form;
    form.FrameCount = 57;
    TGLForm::FpsTimerProc();
    EXPECT_EQ(form.Fps.load(), 57);
    EXPECT_EQ(form.FrameCount.load(), 0);
    TGLForm::FpsTimerProc(); // a second without frames
    EXPECT_EQ(form.Fps.load(), 0);
    GLForm = nullptr;
}

TEST(FpsTimer, FramesCountedWhileTheTimerRunsAreNeitherLostNorCountedTwice) {
    TGLForm form;
    GLForm = &form;
    std::atomic<int> seen{0};
    {
        platform::TPeriodicTimer timer(std::chrono::milliseconds(5), [&] {
            TGLForm::FpsTimerProc();
            seen += form.Fps.load();
        });
        for (int i = 0; i < 200000; ++i)
            form.FrameCount.fetch_add(1);
        while (form.FrameCount.load() != 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(seen.load(), 200000);
    GLForm = nullptr;
}

TEST(PeriodicTimer, TicksOnAbsoluteDeadlinesAndStopsAtOnce) {
    std::atomic<int> ticks{0};
    const auto start = std::chrono::steady_clock::now();
    platform::TPeriodicTimer timer(std::chrono::milliseconds(10), [&] { ++ticks; });
    while (ticks.load() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    const int after = ticks.load();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(200)) << "20 ticks of 10 ms cannot come sooner";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), after) << "no tick after Stop";
}

} // namespace
