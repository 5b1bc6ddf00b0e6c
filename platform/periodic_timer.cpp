/*
 * A worker thread sleeps on a condition variable until the next deadline or Stop.
 */
#include "platform/periodic_timer.h"

namespace platform {

// Thread is declared last, so all that Run uses exists before it starts.
TPeriodicTimer::TPeriodicTimer(std::chrono::milliseconds period, std::function<void()> callback)
    : Period(period), Callback(std::move(callback)), Thread([this] { Run(); }) {}

TPeriodicTimer::~TPeriodicTimer() {
    Stop();
}

void TPeriodicTimer::Stop() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stopping = true;
    }
    Wake.notify_all();
    if (Thread.joinable()) Thread.join();
}

void TPeriodicTimer::Run() {
    auto deadline = std::chrono::steady_clock::now() + Period;
    std::unique_lock<std::mutex> lock(Mutex);
    while (!Stopping) {
        if (Wake.wait_until(lock, deadline, [this] { return Stopping; })) break;
        lock.unlock();
        Callback();
        lock.lock();
        // Late ticks are kept: at a 10 ms period, a 35 ms callback is followed by three without
        // waiting.
        deadline += Period;
    }
}

} // namespace platform
