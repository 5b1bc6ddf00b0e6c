// A periodic timer whose callback runs on a thread of its own: the stand-in for a multimedia
// timer. Ticks fall on absolute deadlines (start + k x period), so they do not drift. The
// callback must not touch OpenGL or anything else of the main thread except atomics.
// Destruction (or Stop) wakes the thread and joins it; no callback runs after it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class TPeriodicTimer {
public:
    TPeriodicTimer(std::chrono::milliseconds period, std::function<void()> callback);
    ~TPeriodicTimer();
    TPeriodicTimer(const TPeriodicTimer&) = delete;
    TPeriodicTimer& operator=(const TPeriodicTimer&) = delete;
    void Stop();

private:
    void Run();
    std::chrono::milliseconds Period;
    std::function<void()> Callback;
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stopping = false;
    std::thread Thread;
};

} // namespace platform
