#include "app/recording.h"

#include "app/screenshot.h"
#include "gl/gl_binding.h"
#include "platform/animated_webp.h"
#include "platform/process.h"

#include <algorithm>
#include <cstring>
#include <exception>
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

TRecording::TRecording(int Width, int Height, std::string Directory, std::string Fallback)
    : FrameWidth(Width), FrameHeight(Height), SaveDirectory(std::move(Directory)),
      SaveFallback(std::move(Fallback)),
      Queue(RecordingQueueCapacity(Width, Height), RecordedFrameBytes(Width, Height)) {
    glGenBuffers(1, &PixelBuffer);
    if (PixelBuffer) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, PixelBuffer);
        glBufferData(GL_PIXEL_PACK_BUFFER,
                     static_cast<GLsizeiptr>(RecordedFrameBytes(Width, Height)), nullptr,
                     GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    Encoder = std::thread([this] { Encode(); });
}

TRecording::~TRecording() {
    if (!Stopped) Stop(ElapsedMs());
    if (Encoder.joinable()) Encoder.join();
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
    } else if (auto buffer = Queue.TakeFree()) {
        std::vector<std::uint8_t> rows(buffer->size());
        glReadPixels(0, 0, FrameWidth, FrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        CopyFlipped(rows.data(), FrameWidth, FrameHeight, buffer->data());
        Queue.Push(std::move(*buffer), NowMs);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

void TRecording::CollectPending() {
    if (!PendingRead) return;
    PendingRead = false;
    auto buffer = Queue.TakeFree();
    if (!buffer) return; // the encoder is behind: this frame is dropped
    glBindBuffer(GL_PIXEL_PACK_BUFFER, PixelBuffer);
    const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (mapped) {
        CopyFlipped(static_cast<const std::uint8_t*>(mapped), FrameWidth, FrameHeight,
                    buffer->data());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        Queue.Push(std::move(*buffer), PendingMs);
    } else {
        Queue.GiveBack(std::move(*buffer));
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void TRecording::Stop(int NowMs) {
    if (Stopped) return;
    Stopped = true;
    CollectPending();
    if (PixelBuffer) glDeleteBuffers(1, &PixelBuffer);
    PixelBuffer = 0;
    EndMs.store(std::max(NowMs, PendingMs + 1));
    Queue.Close();
}

TRecording::TResult TRecording::Result() {
    if (Encoder.joinable()) Encoder.join();
    return Outcome;
}

void TRecording::Encode() {
    // In the background: the encoder takes the CPU time the render thread and the rasteriser
    // leave, and falls behind (frames dropped) rather than slow the frames.
    platform::RunThisThreadInTheBackground();
    TResult result;
    try {
        const TRecordedSize size = RecordedSize(FrameWidth, FrameHeight);
        // The fastest method, the alpha of the unchanged blocks unfiltered.
        platform::TAnimatedWebP webp(
            "a recording", size.Width, size.Height,
            {.Quality = RecordingQuality, .Method = 0, .UnfilteredAlpha = true});
        std::vector<std::uint8_t> shrunk;
        if (size.Shrink > 1) shrunk.resize(RecordedFrameBytes(size.Width, size.Height));
        int firstMs = 0, lastMs = -1;
        while (std::optional<platform::TQueuedFrame> frame = Queue.Pop()) {
            const std::uint8_t* rows = frame->Pixels.data();
            if (size.Shrink > 1) {
                ShrinkRows(rows, FrameWidth, size, shrunk.data());
                rows = shrunk.data();
            }
            if (lastMs < 0) firstMs = frame->TimeMs;
            lastMs = frame->TimeMs;
            webp.AddBGRX(rows, size.Width * 4, frame->TimeMs - firstMs);
            Queue.GiveBack(std::move(frame->Pixels));
        }
        result.Frames = webp.FramesAdded();
        result.DurationMs = std::max(EndMs.load(), lastMs + 1) - firstMs;
        std::vector<std::uint8_t> bytes = webp.Finish(result.DurationMs);
        result.Path = SaveRecording(SaveDirectory, SaveFallback, bytes);
    } catch (const std::exception& e) {
        result.Error = e.what();
        Queue.Close();
    }
    result.Dropped = Queue.Dropped();
    Outcome = std::move(result);
    Done.store(true);
}
