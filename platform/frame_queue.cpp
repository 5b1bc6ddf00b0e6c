/*
 * Passes frames from producer to consumer through a bounded pool of pixel buffers, with one mutex
 * over all its state. A buffer goes from TakeFree to Push, out through Pop or TryPop, and back by
 * GiveBack; one not given back still counts towards Limit. TakeFree does not wait for a buffer,
 * while Pop and WaitForQueued sleep until a frame is queued or Close is called.
 */
#include "platform/frame_queue.h"

#include <utility>

namespace platform {

TFrameQueue::TFrameQueue(std::size_t Capacity, std::size_t FrameBytes)
    : Limit(Capacity), Bytes(FrameBytes) {}

std::optional<std::vector<std::uint8_t>> TFrameQueue::TakeFree() {
    std::lock_guard lock(Mutex);
    if (!Free.empty()) {
        // A reused buffer keeps its old contents; only a new one is zero-filled.
        std::vector<std::uint8_t> buffer = std::move(Free.back());
        Free.pop_back();
        return buffer;
    }
    // With Limit 3 and nothing given back, the fourth call counts a drop.
    if (Made < Limit && !Closed) {
        ++Made;
        return std::vector<std::uint8_t>(Bytes);
    }
    ++DroppedCount;
    return std::nullopt;
}

void TFrameQueue::Push(std::vector<std::uint8_t>&& Pixels, int TimeMs) {
    {
        std::lock_guard lock(Mutex);
        if (Closed) return;
        Frames.push_back({std::move(Pixels), TimeMs});
    }
    Ready.notify_one();
}

std::optional<TQueuedFrame> TFrameQueue::Pop() {
    std::unique_lock lock(Mutex);
    Ready.wait(lock, [this] { return !Frames.empty() || Closed; });
    // Frames queued before Close still come out; an empty result means closed and drained.
    return PopLocked();
}

bool TFrameQueue::WaitForQueued() {
    std::unique_lock lock(Mutex);
    Ready.wait(lock, [this] { return !Frames.empty() || Closed; });
    return !Frames.empty();
}

std::optional<TQueuedFrame> TFrameQueue::TryPop() {
    std::lock_guard lock(Mutex);
    return PopLocked();
}

std::optional<TQueuedFrame> TFrameQueue::PopLocked() {
    // The caller must hold Mutex.
    if (Frames.empty()) return std::nullopt;
    TQueuedFrame frame = std::move(Frames.front());
    Frames.pop_front();
    return frame;
}

void TFrameQueue::GiveBack(std::vector<std::uint8_t>&& Pixels) {
    std::lock_guard lock(Mutex);
    Free.push_back(std::move(Pixels));
}

void TFrameQueue::Close() {
    {
        std::lock_guard lock(Mutex);
        Closed = true;
    }
    Ready.notify_all();
}

std::size_t TFrameQueue::Dropped() const {
    std::lock_guard lock(Mutex);
    return DroppedCount;
}

std::size_t TFrameQueue::Queued() const {
    std::lock_guard lock(Mutex);
    return Frames.size();
}

} // namespace platform
