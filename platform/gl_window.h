// OpenGL contexts on a form's native window (SDL2 + GLX/EGL underneath).
// Order: SetGLPixelFormat before the window is first made (the visual is chosen then), then
// CreateGLContext, which makes the context current. Main thread only.
#pragma once

namespace platform {

class TForm;

// Asks for a double-buffered RGBA format with these sizes (ColorBits 32 = 8 bits per channel and
// 8 of alpha; 16 = 5/6/5). Always succeeds; whether it can be had shows when the window is made.
void SetGLPixelFormat(int ColorBits, int StencilBits, int DepthBits);
// A context for the form's window, made current; nullptr on failure.
void* CreateGLContext(TForm& Form);
void MakeGLCurrent(TForm& Form, void* Context);
void ReleaseGLCurrent(TForm& Form);
void DeleteGLContext(void* Context);
void SwapGLWindow(TForm& Form);

} // namespace platform
