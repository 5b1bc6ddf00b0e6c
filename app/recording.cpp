#include "app/recording.h"

#include "app/screenshot.h"
#include "gl/gl_binding.h"
#include "platform/animated_webp.h"
#include "platform/exceptions.h"
#include "platform/process.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

bool TFramePacer::Take(int NowMs) {
    if (NextDueMs < 0) NextDueMs = NowMs;
    if (NowMs < NextDueMs) return false;
    NextDueMs = std::max(NextDueMs + RecordingFrameMs, NowMs + RecordingFrameMs / 2);
    return true;
}

TRecordedSize RecordedSize(int Width, int Height) {
    TRecordedSize size{Width, Height, 1};
    while (static_cast<long>(size.Width) * size.Height > RecordingMostPixels && size.Width > 1 &&
           size.Height > 1) {
        size.Shrink *= 2;
        size.Width = Width / size.Shrink;
        size.Height = Height / size.Shrink;
    }
    return size;
}

namespace {

std::size_t RecordedFrameBytes(int Width, int Height) {
    return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 4;
}

std::size_t RecordingQueueCapacity(int Width, int Height) {
    return std::max<std::size_t>(2, RecordingQueueBytes / RecordedFrameBytes(Width, Height));
}

// Averages each Shrink x Shrink block of the BGRX rows In (Width pixels a row) into one pixel
// of Out (Size.Width a row).
void ShrinkRows(const std::uint8_t* In, int Width, const TRecordedSize& Size, std::uint8_t* Out) {
    const int n = Size.Shrink;
    const std::size_t inStride = static_cast<std::size_t>(Width) * 4;
    for (int y = 0; y < Size.Height; ++y) {
        std::uint8_t* out = Out + static_cast<std::size_t>(y) * Size.Width * 4;
        const std::uint8_t* rows = In + static_cast<std::size_t>(y) * n * inStride;
        for (int x = 0; x < Size.Width; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int dy = 0; dy < n; ++dy) {
                const std::uint8_t* p = rows + dy * inStride + static_cast<std::size_t>(x) * n * 4;
                for (int dx = 0; dx < n; ++dx, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const unsigned area = static_cast<unsigned>(n * n);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
            out[3] = 255;
            out += 4;
        }
    }
}

// Copies Height rows of Width BGRX pixels read back by OpenGL (bottom row first) into Out, top
// row first.
void CopyFlipped(const std::uint8_t* In, int Width, int Height, std::uint8_t* Out) {
    const std::size_t stride = static_cast<std::size_t>(Width) * 4;
    for (int y = 0; y < Height; ++y)
        std::memcpy(Out + static_cast<std::size_t>(y) * stride,
                    In + static_cast<std::size_t>(Height - 1 - y) * stride, stride);
}

} // namespace

// What the background encoder, the finisher and the recording share; it outlives the recording
// when the background encoder does (see Encode).
struct TRecording::TEncoding {
    TEncoding(int Width, int Height)
        : Queue(RecordingQueueCapacity(Width, Height), RecordedFrameBytes(Width, Height)),
          Size(RecordedSize(Width, Height)), FrameWidth(Width) {}

    struct TStill {
        int TimeMs = 0;
        std::vector<std::uint8_t> Bytes;
    };

    platform::TFrameQueue Queue;
    const TRecordedSize Size;
    const int FrameWidth;
    std::mutex Mutex;                               // guards what follows
    std::vector<TStill> Stills;                     // the frames encoded, in any order
    std::shared_ptr<platform::TQueuedFrame> InHand; // the background encoder's frame
    bool Finishing = false;                         // the finisher has taken over
    std::string Failure;                            // the first encoding error

    // Frame as a still WebP, at the recorded size; Scratch holds the shrunk rows.
    std::vector<std::uint8_t> EncodeStill(const platform::TQueuedFrame& Frame,
                                          std::vector<std::uint8_t>& Scratch) const {
        const std::uint8_t* rows = Frame.Pixels.data();
        if (Size.Shrink > 1) {
            Scratch.resize(RecordedFrameBytes(Size.Width, Size.Height));
            ShrinkRows(rows, FrameWidth, Size, Scratch.data());
            rows = Scratch.data();
        }
        return platform::EncodeWebPStillBGRX("a recording", rows, Size.Width, Size.Height,
                                             Size.Width * 4, RecordingQuality, 0);
    }
};

namespace {

// The background encoder: frames from the queue into stills while the recording runs, in the
// idle scheduling class, so that it takes only the CPU time the frames leave. A thread in that
// class cannot be given its priority back, and on CPUs that other programs keep busy it may not
// run at all: once the recording stops, the finisher (of ordinary priority) encodes what is left,
// the frame this thread holds included, and this thread's later work on it is thrown away. It
// owns its share of Encoding, so it may outlive the recording.
void EncodeInBackground(std::shared_ptr<TRecording::TEncoding> Encoding) {
    platform::RunThisThreadInTheBackground();
    TRecording::TEncoding& e = *Encoding;
    std::vector<std::uint8_t> scratch;
    while (e.Queue.WaitForQueued()) {
        // Taken from the queue and put in hand under one lock: the finisher, which takes over
        // under that lock, finds every frame either still queued or in hand.
        std::shared_ptr<platform::TQueuedFrame> frame;
        {
            const std::lock_guard lock(e.Mutex);
            if (e.Finishing) return; // the finisher takes what is left
            std::optional<platform::TQueuedFrame> popped = e.Queue.TryPop();
            if (!popped) continue;
            frame = std::make_shared<platform::TQueuedFrame>(std::move(*popped));
            e.InHand = frame;
        }
        std::vector<std::uint8_t> still;
        std::string failure;
        try {
            still = e.EncodeStill(*frame, scratch);
        } catch (const std::exception& x) {
            failure = x.what();
        }
        const std::lock_guard lock(e.Mutex);
        if (e.InHand == frame) { // not taken over: the still is this thread's to keep
            e.InHand.reset();
            if (failure.empty())
                e.Stills.push_back({frame->TimeMs, std::move(still)});
            else if (e.Failure.empty())
                e.Failure = failure;
            e.Queue.GiveBack(std::move(frame->Pixels));
        }
        if (e.Finishing) return;
    }
}

} // namespace

TRecording::TRecording(int Width, int Height, std::string Directory, std::string Fallback)
    : FrameWidth(Width), FrameHeight(Height), SaveDirectory(std::move(Directory)),
      SaveFallback(std::move(Fallback)), Shared(std::make_shared<TEncoding>(Width, Height)) {
    glGenBuffers(1, &PixelBuffer);
    if (PixelBuffer) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, PixelBuffer);
        glBufferData(GL_PIXEL_PACK_BUFFER,
                     static_cast<GLsizeiptr>(RecordedFrameBytes(Width, Height)), nullptr,
                     GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    std::thread(EncodeInBackground, Shared).detach();
}

TRecording::~TRecording() {
    if (!Stopped) Stop(ElapsedMs());
    if (Finisher.joinable()) Finisher.join();
}

std::size_t TRecording::QueuedFrames() const {
    return Shared->Queue.Queued();
}

int TRecording::ElapsedMs() const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - Start)
                                .count());
}

void TRecording::Capture(int NowMs) {
    if (Stopped) return;
    if (NowMs >= RecordingLimitMs) {
        Stop(RecordingLimitMs);
        return;
    }
    if (!Pacer.Take(NowMs)) return;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (PixelBuffer) {
        // The frame taken before is in the pixel buffer, its read long finished: copied out
        // first, then this one read in.
        CollectPending();
        glBindBuffer(GL_PIXEL_PACK_BUFFER, PixelBuffer);
        glReadPixels(0, 0, FrameWidth, FrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        PendingRead = true;
        PendingMs = NowMs;
    } else if (auto buffer = Shared->Queue.TakeFree()) {
        ReadRows.resize(buffer->size()); // once: every frame is of the same size
        glReadPixels(0, 0, FrameWidth, FrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, ReadRows.data());
        CopyFlipped(ReadRows.data(), FrameWidth, FrameHeight, buffer->data());
        Shared->Queue.Push(std::move(*buffer), NowMs);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

void TRecording::CollectPending() {
    if (!PendingRead) return;
    PendingRead = false;
    auto buffer = Shared->Queue.TakeFree();
    if (!buffer) return; // the encoder is behind: this frame is dropped
    glBindBuffer(GL_PIXEL_PACK_BUFFER, PixelBuffer);
    const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (mapped) {
        CopyFlipped(static_cast<const std::uint8_t*>(mapped), FrameWidth, FrameHeight,
                    buffer->data());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        Shared->Queue.Push(std::move(*buffer), PendingMs);
    } else {
        Shared->Queue.GiveBack(std::move(*buffer));
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void TRecording::Stop(int NowMs) {
    if (Stopped) return;
    Stopped = true;
    CollectPending();
    if (PixelBuffer) glDeleteBuffers(1, &PixelBuffer);
    PixelBuffer = 0;
    Shared->Queue.Close();
    Finisher = std::thread([this, end = std::max(NowMs, PendingMs + 1)] { Finish(end); });
}

TRecording::TResult TRecording::Result() {
    if (Finisher.joinable()) Finisher.join();
    return Outcome;
}

void TRecording::Finish(int EndMs) {
    TEncoding& e = *Shared;
    TResult result;
    try {
        {
            const std::lock_guard lock(e.Mutex);
            e.Finishing = true;
        }
        std::vector<std::uint8_t> scratch;
        const auto keep = [&](const platform::TQueuedFrame& frame) {
            std::vector<std::uint8_t> still = e.EncodeStill(frame, scratch);
            const std::lock_guard lock(e.Mutex);
            e.Stills.push_back({frame.TimeMs, std::move(still)});
        };
        while (std::optional<platform::TQueuedFrame> frame = e.Queue.Pop()) {
            keep(*frame);
            e.Queue.GiveBack(std::move(frame->Pixels));
        }
        std::shared_ptr<platform::TQueuedFrame> taken;
        {
            const std::lock_guard lock(e.Mutex);
            taken = std::move(e.InHand);
        }
        if (taken) keep(*taken);

        std::vector<TEncoding::TStill> stills;
        {
            const std::lock_guard lock(e.Mutex);
            stills = std::move(e.Stills);
            if (!e.Failure.empty()) throw platform::Exception(e.Failure);
        }
        if (stills.empty()) throw platform::Exception("Unable to write a recording: no frames");
        std::sort(stills.begin(), stills.end(),
                  [](const auto& a, const auto& b) { return a.TimeMs < b.TimeMs; });
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<int> durations;
        for (std::size_t i = 0; i < stills.size(); ++i) {
            const int next = i + 1 < stills.size() ? stills[i + 1].TimeMs
                                                   : std::max(EndMs, stills[i].TimeMs + 1);
            durations.push_back(next - stills[i].TimeMs);
            bytes.push_back(std::move(stills[i].Bytes));
        }
        result.Frames = static_cast<int>(stills.size());
        result.DurationMs = std::max(EndMs, stills.back().TimeMs + 1) - stills.front().TimeMs;
        const std::vector<std::uint8_t> file = platform::AssembleAnimatedWebP(
            "a recording", e.Size.Width, e.Size.Height, bytes, durations);
        result.Path = SaveRecording(SaveDirectory, SaveFallback, file);
    } catch (const std::exception& x) {
        result.Error = x.what();
    }
    result.Dropped = e.Queue.Dropped();
    Outcome = std::move(result);
    Done.store(true);
}
