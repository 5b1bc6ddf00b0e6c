// The fuzz targets' check of what a decoder promises of its result: a broken promise aborts,
// which libFuzzer reports as a crash with the input that broke it.
#pragma once

#include <cstdlib>

inline void Require(bool ok) {
    if (!ok) std::abort();
}
