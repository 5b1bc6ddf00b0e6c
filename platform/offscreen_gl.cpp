/*
 * Sets up EGL in a fixed order: display, configuration, API, context, pbuffer, then binding to the
 * calling thread. Each step needs the handles of the earlier ones, which Impl keeps so that the
 * EGL types stay out of the header. A failed step throws, so a constructed object holds both a
 * context and a surface.
 */
#include "platform/offscreen_gl.h"

#include "platform/exceptions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

namespace platform {

struct TOffscreenGL::Impl {
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    EGLSurface Surface = EGL_NO_SURFACE;
};

TOffscreenGL::TOffscreenGL(int width, int height)
    : P(std::make_unique<Impl>()), W(width), H(height) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) throw Exception("EGL has no eglGetPlatformDisplayEXT");
    P->Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (P->Display == EGL_NO_DISPLAY || !eglInitialize(P->Display, nullptr, nullptr))
        throw Exception("No EGL surfaceless display");
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig can succeed and still match nothing, so the count is tested too; config is
    // set only when it is at least 1.
    if (!eglChooseConfig(P->Display, configAttribs, &config, 1, &count) || count < 1) {
        eglTerminate(P->Display);
        throw Exception("No EGL pbuffer configuration with OpenGL and a depth buffer");
    }
    // EGL creates contexts for the thread's bound API, which is OpenGL ES by default; the desktop
    // profile attributes below need this call first.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    P->Context = eglCreateContext(P->Display, config, EGL_NO_CONTEXT, contextAttribs);
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    if (P->Context != EGL_NO_CONTEXT)
        P->Surface = eglCreatePbufferSurface(P->Display, config, surfaceAttribs);
    if (P->Context == EGL_NO_CONTEXT || P->Surface == EGL_NO_SURFACE) {
        // The destructor does not run when a constructor throws, so a context whose surface failed
        // is destroyed here.
        if (P->Context != EGL_NO_CONTEXT) eglDestroyContext(P->Display, P->Context);
        eglTerminate(P->Display);
        throw Exception("Cannot create an EGL OpenGL context of " + std::to_string(width) + " x " +
                        std::to_string(height));
    }
    MakeCurrent();
}

// The binding is per thread: call this again once another context has become current. The one
// pbuffer serves both drawing and reading.
void TOffscreenGL::MakeCurrent() {
    eglMakeCurrent(P->Display, P->Surface, P->Surface, P->Context);
}

TOffscreenGL::~TOffscreenGL() {
    // EGL puts off destroying a context or surface that is still current, so the thread lets go of
    // them first.
    eglMakeCurrent(P->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(P->Display, P->Surface);
    eglDestroyContext(P->Display, P->Context);
    // The display is left initialised: EGL displays are per process and reused by the next
    // context; terminating it would invalidate other live contexts.
}

} // namespace platform
