/*
 * Asks EGL first and GLX only when EGL has no current context on this thread.
 */
#include "platform/gl_current.h"

#include <EGL/egl.h>
#include <GL/glx.h>

namespace platform {

const void* CurrentGLContext() {
    if (const EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
    return glXGetCurrentContext();
}

bool HasCurrentGLContext() {
    return CurrentGLContext() != nullptr;
}

} // namespace platform
