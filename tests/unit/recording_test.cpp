// The recording's parts that need no GL: the bounded frame queue between the render thread and
// the encoder (never more buffers than its capacity, drops instead of growing, buffers
// recycled, everything queued delivered in order after Close), the pacing of the frames taken
// (at most 25 a second, real time kept when frames come late) and the size a big window is
// recorded at.
#include "app/recording.h"
#include "platform/frame_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::TFrameQueue;

TEST(FrameQueue, AFullQueueDropsFramesAndGivesBackBuffersForReuse) {
    TFrameQueue queue(2, 16);
    auto a = queue.TakeFree(), b = queue.TakeFree();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 16u);
    EXPECT_FALSE(queue.TakeFree()) << "a third buffer: the queue grew past its capacity";
    EXPECT_EQ(queue.Dropped(), 1u);
    (*a)[0] = 7;
    const std::uint8_t* storage = a->data();
    queue.Push(std::move(*a), 100);
    queue.Push(std::move(*b), 140);
    EXPECT_FALSE(queue.TakeFree()) << "both buffers are queued";
    EXPECT_EQ(queue.Dropped(), 2u);

    auto first = queue.Pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->TimeMs, 100);
    EXPECT_EQ(first->Pixels[0], 7);
    queue.GiveBack(std::move(first->Pixels));
    auto again = queue.TakeFree();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), storage) << "the buffer given back is handed out again";
    EXPECT_EQ(queue.Dropped(), 2u);
}

TEST(FrameQueue, CloseDeliversWhatIsQueuedThenEnds) {
    TFrameQueue queue(3, 4);
    for (int t : {0, 40, 80}) {
        auto buffer = queue.TakeFree();
        ASSERT_TRUE(buffer);
        queue.Push(std::move(*buffer), t);
    }
    queue.Close();
    auto late = queue.TakeFree();
    EXPECT_FALSE(late) << "no new buffer once closed";
    std::vector<int> times;
    while (auto frame = queue.Pop())
        times.push_back(frame->TimeMs);
    EXPECT_EQ(times, (std::vector<int>{0, 40, 80}));
}

// A producer far faster than its consumer: every frame is either delivered, in order, or
// counted as dropped, and the producer never waited (it ran to its end while the consumer slept).
TEST(FrameQueue, ASlowConsumerMakesTheProducerDropNotWait) {
    TFrameQueue queue(2, 64);
    std::vector<int> delivered;
    std::thread consumer([&] {
        while (auto frame = queue.Pop()) {
            delivered.push_back(frame->TimeMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            queue.GiveBack(std::move(frame->Pixels));
        }
    });
    constexpr int Offered = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < Offered; ++t)
        if (auto buffer = queue.TakeFree()) queue.Push(std::move(*buffer), t);
    const auto took = std::chrono::steady_clock::now() - start;
    queue.Close();
    consumer.join();
    EXPECT_LT(took, std::chrono::milliseconds(200)) << "the producer waited for the consumer";
    EXPECT_EQ(delivered.size() + queue.Dropped(), static_cast<std::size_t>(Offered));
    EXPECT_LE(delivered.size(), 4u);
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
}

TEST(Recording, FramesAreTakenAtMost25ASecondAndKeepRealTime) {
    struct TCase {
        const char* What;
        std::vector<int> Drawn, Taken; // frame times offered, and those taken
    };
    const TCase cases[] = {
        {"frames every 10 ms: every 40 ms", {5, 15, 25, 35, 45, 55, 65, 75, 85}, {5, 45, 85}},
        {"frames every 30 ms: the 40 ms grid, none closer than 20 ms",
         {0, 30, 60, 90, 120, 150, 180, 210},
         {0, 60, 90, 120, 180, 210}},
        {"a late frame: the next one half a frame after it",
         {0, 100, 110, 120, 141, 160},
         {0, 100, 120, 160}},
        {"frames slower than 25 a second: each taken", {0, 50, 100, 160}, {0, 50, 100, 160}},
    };
    for (const TCase& c : cases) {
        TFramePacer pacer;
        std::vector<int> taken;
        for (int t : c.Drawn)
            if (pacer.Take(t)) taken.push_back(t);
        EXPECT_EQ(taken, c.Taken) << c.What;
    }
    // Over a long run of frames 7 ms apart, the rate is 25 a second.
    TFramePacer pacer;
    int taken = 0;
    for (int t = 0; t < 10000; t += 7)
        taken += pacer.Take(t);
    EXPECT_LE(taken, 10000 / RecordingFrameMs + 1);
    EXPECT_GE(taken, 10000 / RecordingFrameMs - 5);
}

TEST(Recording, ABigWindowIsRecordedAtHalfItsSizeOrLess) {
    struct TCase {
        int W, H;
        TRecordedSize Expected;
    };
    const TCase cases[] = {
        {640, 480, {640, 480, 1}},   {1280, 720, {1280, 720, 1}}, {1920, 1080, {960, 540, 2}},
        {3840, 2160, {960, 540, 4}}, {1281, 721, {640, 360, 2}},  {5000, 1, {5000, 1, 1}},
    };
    for (const TCase& c : cases) {
        const TRecordedSize s = RecordedSize(c.W, c.H);
        EXPECT_EQ(s.Width, c.Expected.Width) << c.W << "x" << c.H;
        EXPECT_EQ(s.Height, c.Expected.Height) << c.W << "x" << c.H;
        EXPECT_EQ(s.Shrink, c.Expected.Shrink) << c.W << "x" << c.H;
    }
}

} // namespace
