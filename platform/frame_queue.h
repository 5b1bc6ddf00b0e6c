// TFrameQueue: the hand-off of pictures from a thread that makes them to one that uses them up
// (the viewer's render thread to its recording's encoder), bounded so that a consumer that falls
// behind makes the producer drop pictures rather than grow the memory.
//
// There are never more than Capacity buffers of FrameBytes each: free ones, queued ones and the
// ones taken by either side. The producer asks for a buffer (TakeFree), fills it and queues it
// with its time (Push); when every buffer is queued or in use, TakeFree gives none and counts
// the picture as dropped, so the consumer's backlog costs at most Capacity * FrameBytes bytes
// and the producer never waits. The consumer takes the oldest queued picture (Pop, which waits
// for one) and gives its buffer back once done with it (GiveBack). Close says that no more will
// come: Pop then returns what is queued, then nothing.
//
// Thread-safe: one producer and one consumer (any number of each, in fact) at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

struct TQueuedFrame {
    std::vector<std::uint8_t> Pixels; // FrameBytes bytes
    int TimeMs = 0;                   // the producer's time of the picture
};

class TFrameQueue {
public:
    TFrameQueue(std::size_t Capacity, std::size_t FrameBytes);

    // A buffer of FrameBytes bytes to fill (its old contents left as they were), or none when
    // all Capacity are queued or taken: the picture is then dropped (Dropped counts it).
    std::optional<std::vector<std::uint8_t>> TakeFree();
    // Queues a buffer from TakeFree, filled, with the time of its picture. Ignored once closed
    // (the buffer is freed).
    void Push(std::vector<std::uint8_t>&& Pixels, int TimeMs);
    // The oldest queued picture, waiting for one; none once closed and empty.
    std::optional<TQueuedFrame> Pop();
    // Waits until a picture is queued (true) or the queue is closed and empty (false).
    bool WaitForQueued();
    // The oldest queued picture, or none when none is queued; never waits.
    std::optional<TQueuedFrame> TryPop();
    // A buffer from Pop, for TakeFree to hand out again.
    void GiveBack(std::vector<std::uint8_t>&& Pixels);
    void Close();

    std::size_t Capacity() const { return Limit; }
    std::size_t Dropped() const;
    std::size_t Queued() const;

private:
    std::optional<TQueuedFrame> PopLocked(); // Mutex held

    const std::size_t Limit, Bytes;
    mutable std::mutex Mutex;
    std::condition_variable Ready;
    std::deque<TQueuedFrame> Frames;
    std::vector<std::vector<std::uint8_t>> Free;
    std::size_t Made = 0; // buffers allocated so far, never more than Limit
    std::size_t DroppedCount = 0;
    bool Closed = false;
};

} // namespace platform
