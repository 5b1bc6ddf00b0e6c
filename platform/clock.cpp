/*
 * Answers tick readings from a replaceable function while one is set, otherwise from the steady
 * clock.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {
std::function<std::uint32_t()>& Source() {
    static std::function<std::uint32_t()> source;
    return source;
}
} // namespace

std::uint32_t GetTickCount() {
    if (Source()) return Source()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The narrowing keeps the low 32 bits, which makes the wrap: 4294967297 ms reads as 1.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(std::function<std::uint32_t()> source) {
    Source() = std::move(source);
}

} // namespace platform
