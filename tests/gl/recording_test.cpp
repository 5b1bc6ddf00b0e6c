// The window's recording (Shift+F12) in a real GL context: the frames read back through the
// pixel buffer reach the WebP each at its own time and the right way up (libwebp's decoder
// reads them), a big window is recorded at half its size, the recording stops itself at 60
// seconds; and the main window's key starts and stops it, says so in the notice and on stdout,
// saves it when the program ends while it records, and falls back to the pictures folder.
#include "app/recording.h"
#include "app/screenshot.h"
#include "gl/gl_binding.h"
#include "platform/key_codes.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "support/webp_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Frame K: its top half in a colour of its own, its bottom half green.
std::array<int, 3> TopColour(int k) {
    return {40 + 20 * k, 200 - 15 * k, 60 + 10 * k};
}

void DrawFrame(int W, int H, int k) {
    const auto top = TopColour(k);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, H / 2, W, H - H / 2); // GL counts rows from the bottom
    glClearColor(top[0] / 255.f, top[1] / 255.f, top[2] / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, W, H / 2);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

bool Near(const std::uint8_t* p, std::array<int, 3> rgb, int tolerance = 10) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - rgb[c]) > tolerance) return false;
    return true;
}

// Ten frames 40 ms apart (but the fourth, 70 ms late) recorded from a W x H context: each frame
// of the file shows its own picture (the read-back of the frame before is never taken for it),
// the right way up, and lasts until the next one.
void ExpectFramesRecorded(int W, int H, int RecordedW, int RecordedH) {
    const TempDir dir;
    TRecording recording(W, H, dir.Path().string(), "");
    std::vector<int> times;
    for (int k = 0, t = 0; k < 10; ++k, t += k == 4 ? 110 : 40) {
        // The encoder given the time to take the frames before (on a busy machine it may fall
        // behind, and frames would rightly be dropped: a big window's fill the queue in three).
        for (int i = 0; i < 500 && recording.QueuedFrames() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        DrawFrame(W, H, k);
        recording.Capture(t);
        times.push_back(t);
    }
    recording.Stop(times.back() + 40);
    const TRecording::TResult result = recording.Result();
    ASSERT_EQ(result.Error, "");
    EXPECT_EQ(result.Path, (dir.Path() / "velkor-0001.webp").string());
    EXPECT_EQ(result.Frames, 10);
    EXPECT_EQ(result.Dropped, 0u);
    EXPECT_EQ(result.DurationMs, times.back() + 40);

    const TWebPFrames clip = DecodeWebP(result.Path);
    ASSERT_EQ(clip.Frames.size(), 10u);
    EXPECT_EQ(clip.Width, RecordedW);
    EXPECT_EQ(clip.Height, RecordedH);
    for (std::size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(clip.EndsMs[k], k + 1 < 10 ? times[k + 1] : times.back() + 40);
        const auto at = [&](int x, int y) {
            return clip.Frames[k].data() + (static_cast<std::size_t>(y) * clip.Width + x) * 4;
        };
        EXPECT_TRUE(Near(at(clip.Width / 2, clip.Height / 4), TopColour(static_cast<int>(k))));
        EXPECT_TRUE(Near(at(clip.Width / 2, clip.Height * 3 / 4), {0, 255, 0}));
    }
}

class Recording : public GLTest {};
class BigWindowRecording : public GLTest {
protected:
    BigWindowRecording() : GLTest(1600, 1000) {}
};

TEST_F(Recording, EachFrameShowsItsOwnPictureAtItsTime) {
    ExpectFramesRecorded(W, H, W, H);
}

TEST_F(BigWindowRecording, IsRecordedAtHalfItsSize) {
    ExpectFramesRecorded(W, H, W / 2, H / 2);
}

TEST_F(Recording, StopsItselfAt60Seconds) {
    const TempDir dir;
    TRecording recording(W, H, dir.Path().string(), "");
    for (int t : {0, 40, 59990}) {
        DrawFrame(W, H, t % 7);
        recording.Capture(t);
        EXPECT_TRUE(recording.Recording()) << t;
    }
    recording.Capture(60000);
    EXPECT_FALSE(recording.Recording());
    const TRecording::TResult result = recording.Result();
    ASSERT_EQ(result.Error, "");
    EXPECT_EQ(result.Frames, 3);
    EXPECT_EQ(result.DurationMs, 60000);
    EXPECT_EQ(DecodeWebP(result.Path).EndsMs.back(), 60000);
}

// Stopped while other work keeps every CPU it may use busy, the recording is saved all the same,
// every frame in it: the encoder that runs in the background while it records may get no CPU
// time at all then, and what it has not done is done at ordinary priority.
TEST_F(Recording, IsSavedWhileOtherWorkKeepsTheCpuBusy) {
    cpu_set_t before, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0); // threads made now inherit it
    std::atomic<bool> busy{true};
    std::vector<std::thread> spinners;
    for (int i = 0; i < 2; ++i)
        spinners.emplace_back([&] {
            while (busy.load(std::memory_order_relaxed)) {
            }
        });
    const TempDir dir;
    TRecording::TResult result;
    bool finished = false;
    {
        TRecording recording(W, H, dir.Path().string(), "");
        for (int k = 0; k < 5; ++k) {
            DrawFrame(W, H, k);
            recording.Capture(k * 40);
        }
        recording.Stop(200);
        for (int i = 0; i < 1000 && !recording.Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        finished = recording.Finished();
        busy = false; // else a recording that never finishes would hold the test for ever
        for (std::thread& t : spinners)
            t.join();
        result = recording.Result();
    }
    ::sched_setaffinity(0, sizeof before, &before);
    EXPECT_TRUE(finished) << "not saved within 10 s while the CPU was busy";
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(result.Frames, 5);
    EXPECT_EQ(DecodeWebP(result.Path).Frames.size(), 5u);
}

class WindowRecording : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        InShots.emplace(Dir->Path() / "shots");
        LoadPlayers(2);
    }
    void TearDown() override {
        InShots.reset();
        GameTest::TearDown();
    }
    void PressShiftF12() {
        std::uint16_t key = platform::VK_F12;
        Form->ShiftHeld = true;
        Form->GLFormKeyDown(key);
        Form->ShiftHeld = false;
    }
    // Frames for about Milliseconds of real time (the recording's clock), 10 ms apart.
    void Frames(int Milliseconds) {
        for (int i = 0; i < Milliseconds / 10; ++i) {
            Tick += 10;
            Form->RenderFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Frames until the saves are reported (at most 5 s).
    void FramesUntilSaved() {
        for (int i = 0; i < 500 && !Form->SavingRecordings.empty(); ++i)
            Frames(10);
    }
    std::optional<TCurrentFolder> InShots;
};

TEST_F(WindowRecording, ShiftF12StartsAndStopsAndTheNoticeSaysWhereItSaved) {
    PressShiftF12();
    ASSERT_TRUE(Form->Recording);
    EXPECT_EQ(Form->Notice.Text, "recording the window (Shift+F12 stops)");
    EXPECT_FALSE(ScreenshotRequested()) << "Shift+F12 is not F12";
    const auto start = std::chrono::steady_clock::now();
    Frames(300);
    PressShiftF12();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    EXPECT_FALSE(Form->Recording);
    testing::internal::CaptureStdout();
    FramesUntilSaved();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "./velkor-0001.webp\n");
    EXPECT_EQ(Form->Notice.Text.rfind("recording saved as ./velkor-0001.webp (", 0), 0u)
        << Form->Notice.Text;
    const TWebPFrames clip = DecodeWebP("velkor-0001.webp");
    EXPECT_EQ(clip.Width, W);
    EXPECT_EQ(clip.Height, H);
    // About 300 ms at 25 frames a second (the frames' own drawing slows them down here, and a
    // busy machine makes the 300 ms of frames take longer: at most 25 a second of that time).
    EXPECT_GE(clip.Frames.size(), 3u);
    EXPECT_LE(clip.Frames.size(), static_cast<std::size_t>(elapsedMs / 40 + 2));
    EXPECT_FALSE(fs::exists("velkor-0001.png"));
}

TEST_F(WindowRecording, TheProgramEndingSavesTheRecording) {
    PressShiftF12();
    Frames(200);
    testing::internal::CaptureStdout();
    Form->FormDestroy();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "./velkor-0001.webp\n");
    EXPECT_FALSE(DecodeWebP("velkor-0001.webp").Frames.empty());
}

TEST_F(WindowRecording, AResizedWindowEndsTheRecordingAndSavesIt) {
    PressShiftF12();
    Frames(100);
    Form->ClientWidth = W / 2;
    Frames(10);
    EXPECT_FALSE(Form->Recording);
    FramesUntilSaved();
    EXPECT_EQ(DecodeWebP("velkor-0001.webp").Width, W);
}

TEST_F(WindowRecording, AnUnwritableFolderSendsItToTheXdgPicturesFolder) {
    const THome home(Dir->Path().string());
    fs::remove(fs::current_path()); // the current folder is gone: nothing can be created in it
    PressShiftF12();
    Frames(100);
    PressShiftF12();
    testing::internal::CaptureStdout();
    FramesUntilSaved();
    const fs::path file = Dir->Path() / "Pictures" / "velkor-0001.webp";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), file.string() + "\n");
    EXPECT_FALSE(DecodeWebP(file).Frames.empty());
}

} // namespace
