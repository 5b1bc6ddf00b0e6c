#include "platform/gl_current.h"

#include <EGL/egl.h>
#include <GL/glx.h>

namespace platform {

bool HasCurrentGLContext() {
    return eglGetCurrentContext() != EGL_NO_CONTEXT || glXGetCurrentContext() != nullptr;
}

} // namespace platform
