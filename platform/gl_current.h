// Whether the calling thread has an OpenGL rendering context current, through EGL (the offscreen
// contexts) or GLX (SDL windows on X11). For releasing GL names only when a context can take them.
#pragma once

namespace platform {

bool HasCurrentGLContext();

} // namespace platform
