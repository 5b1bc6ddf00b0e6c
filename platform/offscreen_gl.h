// An OpenGL compatibility context with no window and no X server: an EGL pbuffer on Mesa's
// surfaceless platform. Used by tests, benchmarks and tools that draw but show nothing.
// Construction makes the context current on the calling thread; destruction releases it.
// Raises platform::Exception when no such context can be had.
#pragma once

#include <memory>

namespace platform {

class TOffscreenGL {
public:
    TOffscreenGL(int width, int height);
    ~TOffscreenGL();
    TOffscreenGL(const TOffscreenGL&) = delete;
    TOffscreenGL& operator=(const TOffscreenGL&) = delete;

    int Width() const { return W; }
    int Height() const { return H; }
    void MakeCurrent();

private:
    struct Impl;
    std::unique_ptr<Impl> P;
    int W, H;
};

} // namespace platform
