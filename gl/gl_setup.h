// GLSetup: the layer between the program and the display. Switches the screen into a temporary
// full-screen mode and back, gives the main window its OpenGL context, keeps the size of the
// drawing area, loads the two projections every frame uses, presents the frame, turns the font
// into bitmap display lists and releases the context at the end.
//
// One window and one context per process, so the state is module-level. Main thread only.
// The settings are read by the operation named beside each; callers may change them before.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class TForm;
class TFontFace;
} // namespace platform

// Settings with compiled-in defaults.
extern std::int32_t ColorBits;   // InitOpenGL: colour bits of the pixel format (32)
extern std::int32_t StencilBits; // InitOpenGL: stencil bits (0)
extern float ClearColor[4];      // InitOpenGL: glClearColor, red green blue alpha (0, 0, 0, 0)
extern float ClearDepth;         // InitOpenGL: glClearDepth (1.0)
extern double FieldOfView;       // SetPerspective: vertical field of view, degrees (45)
extern double ZNear;             // SetPerspective: near clipping distance (1)
extern double ZFar;              // SetPerspective: far clipping distance (1000)

// Switches the display to Width x Height at Bits per pixel for as long as the program runs;
// 0 on success. Applied to the main window when it exists (now or when it is made).
int SetDisplayMode(int Width, int Height, int Bits);
// Returns the display to the desktop's own mode; 0 on success.
int RestoreDisplayMode();

// Creates a double-buffered RGBA context (ColorBits, StencilBits, a 24-bit depth buffer) on the
// window, makes it current, clears the colour buffer once with GL's initial clear colour, then
// sets ClearColor and ClearDepth. False when the window or a matching pixel format cannot be had;
// raises platform::EOSError when the context itself cannot be created.
bool InitOpenGL(platform::TForm& Window);
// Stores the size; sets the viewport to it unless Height is 0.
void ResizeViewport(int Width, int Height);
// Loads the perspective projection for the stored size, its far plane Farther beyond ZFar; the
// model-view matrix becomes identity.
void SetPerspective(double Farther = 0);
// Loads a pixel projection: origin top-left, y down, ViewWidth x ViewHeight units, z 0 mid-depth.
void SetOrtho();
// Presents the frame (nothing when no window context exists, e.g. in an offscreen test context).
void SwapGL();
// Releases the context; does nothing when there is none.
void DoneOpenGL();
// Display lists First .. First+Count-1, list n drawing the glyph of character n (code page 1252)
// with glBitmap and moving the raster position on by its advance.
void BuildFontLists(platform::TFontFace& Font, int First, int Count);

// The threads the software rasteriser (Mesa's llvmpipe) works with: LP_NUM_THREADS when it is set
// to a number from 0 to 64, else the CPUs this process may run on. Read once, at the first call.
int RasteriserThreads();
// The most rasteriser threads this program asks for. Beyond them the frame is bound by the thread
// that sends it (our draws and Mesa's vertex work, setup and binning), and every further thread
// is one more to wake at each flush and swap: on fifteen cores, four or five threads draw 1, 8
// and 64 players in four fifths of the time fifteen take, and 256 as fast.
constexpr int MostRasteriserThreads = 5;
// Before the first GL context: when LP_NUM_THREADS is unset, sets it to the CPUs this process
// may run on, at most MostRasteriserThreads. A value the user set is kept as it is.
void ChooseRasteriserThreads();
// The last size given to ResizeViewport.
int GetViewWidth();
int GetViewHeight();
// True while InitOpenGL's context exists.
bool HasRenderingContext();
