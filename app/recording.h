// Recording the window (Shift+F12): the frames the window shows, read back on the render thread
// and encoded off it into an animated WebP saved beside the screenshots (screenshot.h:
// velkor-0001.webp, velkor-0002.webp, ... of the current folder, else the pictures folder).
//
// A recording takes at most 25 frames a second (TFramePacer) for at most RecordingLimitMs; each
// frame lasts until the next one taken, so dropped frames and slow ones keep real time. On the
// render thread a frame costs one glReadPixels into a pixel buffer object (blue-green-red-alpha,
// the order of Mesa's own buffers: half the time of red first), and, for the frame
// read the time before (long done by then, so nothing waits for the GPU), a copy out of it into
// a buffer of the frame queue (platform/frame_queue.h). The encoder thread takes the frames
// from the queue one by one and makes each a still WebP (platform/animated_webp.h). The queue
// holds at most RecordingQueueBytes (at least two frames): when the encoder falls that far
// behind, frames are dropped, never waited for. The encoder thread runs in the background
// (SCHED_IDLE, platform::RunThisThreadInTheBackground): it takes the CPU time the frames leave,
// so on CPUs that other programs keep busy it falls behind and frames are dropped. A thread in
// that class cannot be given its priority back and may get no time at all, so once the recording
// stops a finisher thread of ordinary priority encodes what is left (the background thread's
// frame in hand too; its own result for that frame is then thrown away), puts the stills
// together into the animated file in time order and saves it.
//
// The encoder's settings are chosen to keep up with 25 frames a second on what the frames leave
// of two cores: lossy at RecordingQuality with libwebp's fastest method (0), about 7 ms a
// 640 x 480 frame, and a window of more than RecordingMostPixels recorded at half its size (or a
// quarter, ...; RecordedSize). The frames are whole, none leaning on the one before, so that
// either thread may encode any of them; they are kept in memory until the file is assembled:
// about 15 kB a 640 x 480 frame, some 22 MB for a whole minute.
//
// Life: made on the render thread with the window's GL context current (the pixel buffer), it
// records until Stop (or its own stop at RecordingLimitMs, seen by Recording()); then the
// finisher encodes what is left, assembles the file and saves it while the program runs on;
// Finished says when, Result says what. The destructor stops a recording still taking frames
// (the context must then be current) and waits for the save.
#pragma once

#include "platform/frame_queue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline constexpr int RecordingFrameMs = 40;        // the shortest frame: 25 frames a second
inline constexpr int RecordingLimitMs = 60 * 1000; // the longest recording
inline constexpr int RecordingQuality = 80;        // libwebp's lossy quality
inline constexpr long RecordingMostPixels = 1280L * 720;
inline constexpr std::size_t RecordingQueueBytes = std::size_t{24} << 20;

// When a frame is taken: the first one offered, then each at the first frame drawn at or after
// its due time, which is RecordingFrameMs after the one before's due time, or half that after
// the frame taken when the frames come late. Over any span of T ms at most
// T / RecordingFrameMs + 1 frames are taken, and no two less than half RecordingFrameMs apart.
struct TFramePacer {
    int NextDueMs = -1; // -1: no frame taken yet
    // Whether the frame drawn at NowMs (never earlier than the one before) is taken.
    bool Take(int NowMs);
};

// The size a Width x Height window is recorded at: halved (rounded down) until it has at most
// RecordingMostPixels pixels.
struct TRecordedSize {
    int Width = 0, Height = 0, Shrink = 1; // Shrink: the window's pixels per recorded pixel
};
TRecordedSize RecordedSize(int Width, int Height);

class TRecording {
public:
    struct TResult {
        std::string Path;  // the file saved; empty when the save failed
        std::string Error; // why it failed
        int Frames = 0;    // frames encoded
        std::size_t Dropped = 0;
        int DurationMs = 0;
    };

    // Starts recording the Width x Height colour buffer of the current context; Directory and
    // Fallback as for SaveRecording (screenshot.h).
    TRecording(int Width, int Height, std::string Directory, std::string Fallback);
    ~TRecording();
    TRecording(const TRecording&) = delete;
    TRecording& operator=(const TRecording&) = delete;

    // Milliseconds since the recording started (the steady clock): the time Capture is given.
    int ElapsedMs() const;
    // The frame drawn in the colour buffer, at NowMs since the start (not before the last
    // call's), once drawn and before the buffers swap: read back when one is due. At
    // RecordingLimitMs the recording stops itself instead (Stop). Render thread, GL current.
    void Capture(int NowMs);
    // Takes no more frames (the frame still in the pixel buffer joins the queue); the clip ends
    // at NowMs. The encoder thread then finishes and saves it. Render thread, GL current; once.
    void Stop(int NowMs);
    bool Recording() const { return !Stopped; }
    int Width() const { return FrameWidth; }
    // Frames handed to the encoder thread that it has not taken yet (the one it encodes is not
    // counted).
    std::size_t QueuedFrames() const;
    int Height() const { return FrameHeight; }

    // Whether the finisher is done (saved or failed), after Stop.
    bool Finished() const { return Done.load(); }
    // What was saved, waiting for the finisher when it is not Finished. After Stop.
    TResult Result();

    struct TEncoding; // the frames' encoding, shared with its threads

private:
    void CollectPending();
    // The finisher's work, on a thread of its own from Stop: the frames left encoded, the file
    // assembled and saved, Outcome and Done set.
    void Finish(int EndMs);

    const int FrameWidth, FrameHeight;
    const std::string SaveDirectory, SaveFallback;
    const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
    std::shared_ptr<TEncoding> Shared;
    TFramePacer Pacer;
    unsigned PixelBuffer = 0; // the pixel buffer object (0: read straight into memory)
    bool PendingRead = false; // PixelBuffer holds the frame taken at PendingMs
    int PendingMs = 0;
    std::vector<std::uint8_t> ReadRows; // the rows read without a pixel buffer, bottom row first
    bool Stopped = false;
    std::atomic<bool> Done{false};
    TResult Outcome; // written by the finisher before Done
    std::thread Finisher;
};
