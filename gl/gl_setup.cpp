/*
 * Ties one window to one OpenGL context and holds the module state that the drawing code shares.
 * InitOpenGL comes first and stores the window and context that SwapGL and DoneOpenGL use later.
 * ResizeViewport records the size from which SetPerspective and SetOrtho build their projections,
 * so it must run before either. The rasteriser thread count goes through the environment and has
 * to be chosen before a context exists.
 */
#include "gl/gl_setup.h"

#include "gl/gl_binding.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/exceptions.h"
#include "platform/font.h"
#include "platform/gl_window.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

std::int32_t ColorBits = 32;
std::int32_t StencilBits = 0;
float ClearColor[4] = {0, 0, 0, 0};
float ClearDepth = 1.0f;
double FieldOfView = 45.0;
double ZNear = 1.0;
double ZFar = 1000.0;

namespace {
// Not owned: the window must outlive the context, because SwapGL and DoneOpenGL still go through
// this pointer.
platform::TForm* WindowHandle = nullptr;
void* RenderingContext = nullptr;
int ViewWidth = 0;
int ViewHeight = 0;
// A depth buffer is asked for explicitly: the scene is drawn with the depth test on.
constexpr int DepthBits = 24;
} // namespace

int SetDisplayMode(int Width, int Height, int Bits) {
    return platform::ChangeDisplayMode(Width, Height, Bits);
}

int RestoreDisplayMode() {
    return platform::RestoreDisplayMode();
}

bool InitOpenGL(platform::TForm& Window) {
    WindowHandle = &Window;
    // Only the low byte of each setting is passed on, so 32 stays 32 but 256 would become 0. This
    // call must precede Handle(), which makes the window with that format.
    platform::SetGLPixelFormat(ColorBits & 0xFF, StencilBits & 0xFF, DepthBits);
    // The window is made with the pixel format just asked for; no window means no format.
    if (!Window.Handle()) return false;
    // An error code is reported only if creating the context changed errno; otherwise the message
    // without a code is raised.
    const int savedErrno = errno;
    RenderingContext = platform::CreateGLContext(Window);
    if (!RenderingContext) {
        // In French on purpose: these are the program's own messages and stay as they stand,
        // like the PCX reader's "Image PCX incorrecte".
        const int code = errno != savedErrno ? errno : 0;
        if (code == 0)
            throw platform::EOSError(0,
                                     "Un appel à une fonction du système d'exploitation a échoué");
        throw platform::EOSError(code, "Erreur système.  Code : " + std::to_string(code) + ".\n" +
                                           std::strerror(code));
    }
    platform::MakeGLCurrent(Window, RenderingContext);
    glClear(GL_COLOR_BUFFER_BIT); // still OpenGL's initial clear colour
    glClearColor(ClearColor[0], ClearColor[1], ClearColor[2], ClearColor[3]);
    glClearDepth(static_cast<double>(ClearDepth));
    return true;
}

void ResizeViewport(int Width, int Height) {
    ViewWidth = Width;
    ViewHeight = Height;
    // With a zero height the old viewport stays in force, though the stored size is already the
    // new one.
    if (Height != 0) glViewport(0, 0, Width, Height);
}

void SetPerspective(double Farther) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A zero height gives a non-finite aspect; floating-point exceptions are masked.
    GLPerspective(FieldOfView, static_cast<double>(ViewWidth) / static_cast<double>(ViewHeight),
                  ZNear, ZFar + Farther);
    // Both projection functions end in model-view mode, so the caller's next transforms do not
    // land on the projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void SetOrtho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is ViewHeight and top is 0, which turns y downwards. Near 1 and far -1 leave the sign
    // of z unchanged, so a larger z lies deeper: with the default depth range, z 0 gives depth 0.5
    // and z 1 gives 1.
    glOrtho(0, ViewWidth, ViewHeight, 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void SwapGL() {
    if (RenderingContext && WindowHandle) platform::SwapGLWindow(*WindowHandle);
}

void DoneOpenGL() {
    if (!RenderingContext) return;
    // The context is released from the window before it is deleted; clearing the pointer
    // afterwards makes a second call, or a late SwapGL, do nothing.
    if (WindowHandle) platform::ReleaseGLCurrent(*WindowHandle);
    platform::DeleteGLContext(RenderingContext);
    RenderingContext = nullptr;
}

void BuildFontLists(platform::TFontFace& Font, int First, int Count) {
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    // Glyph rows are packed to whole bytes: a width of 9 takes 2 bytes. Under the default
    // alignment of 4, OpenGL would step 4 bytes per row and read the wrong bits. The caller's
    // value is put back at the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::uint8_t blank = 0; // glBitmap inside a list needs a pointer even for no pixels
    for (int n = First; n < First + Count; ++n) {
        if (n < 0 || n > 255) continue;
        const platform::TGlyph& g = Font.Glyph(static_cast<std::uint8_t>(n));
        // glBitmap rows run bottom-up; the glyph's rows are top-down.
        const int rowBytes = (g.Width + 7) / 8;
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowBytes) * g.Height);
        for (int y = 0; y < g.Height; ++y)
            std::memcpy(bits.data() + static_cast<std::size_t>(g.Height - 1 - y) * rowBytes,
                        g.Bits.data() + static_cast<std::size_t>(y) * rowBytes,
                        static_cast<std::size_t>(rowBytes));
        // A glyph without pixels gets its list too, since that list still has to move the raster
        // position by the advance.
        glNewList(static_cast<GLuint>(n), GL_COMPILE);
        // The origin sets the bitmap against the baseline: Height 10 and Top 8 give 2, so its
        // lowest row starts two pixels below the raster position.
        glBitmap(g.Width, g.Height, static_cast<float>(-g.Left),
                 static_cast<float>(g.Height - g.Top), static_cast<float>(g.Advance), 0,
                 bits.empty() ? &blank : bits.data());
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
}

int GetViewWidth() {
    return ViewWidth;
}
int GetViewHeight() {
    return ViewHeight;
}
bool HasRenderingContext() {
    return RenderingContext != nullptr;
}

int RasteriserThreads() {
    // The result is fixed at the first call, so ChooseRasteriserThreads must run earlier for its
    // value to be seen here. Text such as "8x", an empty value or a number out of range falls back
    // to the CPU count.
    static const int threads = [] {
        if (const char* value = std::getenv("LP_NUM_THREADS")) {
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (end != value && *end == '\0' && n >= 0 && n <= 64) return static_cast<int>(n);
        }
        return platform::UsableCpus();
    }();
    return threads;
}

void ChooseRasteriserThreads() {
    if (std::getenv("LP_NUM_THREADS")) return;
    // Fifteen usable CPUs give 5 threads, two give 2.
    const int threads = std::min(platform::UsableCpus(), MostRasteriserThreads);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}
