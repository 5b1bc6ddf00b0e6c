// The system tick counter: milliseconds since an arbitrary start, as a 32-bit count that wraps
// after about 49.7 days. Differences of two readings, taken as a signed 32-bit number, are the
// milliseconds between them across a wrap.
//
// Tests may replace the source with SetTickSource (main thread only); nullptr restores the
// system's counter.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

std::uint32_t GetTickCount();
void SetTickSource(std::function<std::uint32_t()> source);

} // namespace platform
