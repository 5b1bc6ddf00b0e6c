// The calling thread's current OpenGL rendering context, through EGL (the offscreen contexts) or
// GLX (SDL windows on X11). For releasing GL names only when, and where, a context can take them.
#pragma once

namespace platform {

// An identity of the context current on the calling thread, null when none is. Comparable
// only: two calls give the same value while the same context is current; a context made after
// another was destroyed may have that one's identity again.
const void* CurrentGLContext();
// Whether a context is current on the calling thread: CurrentGLContext() is not null.
bool HasCurrentGLContext();

} // namespace platform
