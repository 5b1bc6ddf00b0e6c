// The overlays of the main window's frame, drawn over the scene (scene.h) in window pixels from
// the top left: the status line, the radar, and the panel of the messages no box could show.
// TGLForm::DrawOverlays (velkor1.cpp) draws them in that order, each over the ones before.
//
// Each overlay pass starts from SetOverlayPassState and leaves the kept state (scene.h) and the
// whole-window viewport behind it. Culling and winding: the pixel projection (SetOrtho) turns y
// downwards, a mirror, so corners that run counter-clockwise by their numbers (as glRecti gives
// them when its first corner is the top left) run clockwise on the screen, where GL tells front
// from back: to the kept state's culling such a shape is a back face and vanishes. So
// SetOverlayPassState turns face culling off, and an overlay shape shows whichever way it
// winds. Fog stays on where a pass keeps it: what is drawn at eye distance 0 is left as it is
// (the fog starts at 100 units).
//
// A new overlay is a function here that starts with SetOverlayPassState (and what it needs on
// top of it) and ends with SetKeptState (and the whole-window viewport, if it set another), called
// from TGLForm::DrawOverlays where it is to cover what comes before it; its test looks at its own
// region or colour only, so that the next overlay does not break it. Main thread only, with the
// GL context current.
#pragma once

#include "platform/font.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTextLine;
struct TCamera;
struct TPlayerSlot;

// The characters of the font lists FormCreate builds (BuildFontLists) and the overlays' text
// draws.
inline constexpr int FirstFontList = 32;
inline constexpr int FontListCount = 110;

// The texts of a frame's overlays. The n-th text drawn in a frame has a line of its own
// (TTextLine: the font lists' pixels from one texture), which keeps its texture while its text
// stays the same from frame to frame. At most 64 lines are kept; later texts of a frame use them
// again from the first. Each line holds a GL texture: Clear them while the context is current.
class TTextLines {
public:
    // Face gives the font of the font lists; it is asked for when a line is made, or by Face().
    explicit TTextLines(std::function<std::shared_ptr<platform::TFontFace>()> Face);
    ~TTextLines();
    TTextLines(const TTextLines&) = delete;
    TTextLines& operator=(const TTextLines&) = delete;

    // The next text drawn is the frame's first.
    void StartFrame() { Used = 0; }
    // S with its first glyph's origin (its baseline) at (X, Y) of the current projection, in the
    // current colour; needs texturing off (see TTextLine).
    void Draw(int X, int Y, const std::string& S);
    std::shared_ptr<platform::TFontFace> Face() const { return GetFace(); }
    void Clear();

private:
    std::function<std::shared_ptr<platform::TFontFace>()> GetFace;
    std::vector<std::unique_ptr<TTextLine>> Lines;
    std::size_t Used = 0; // in the frame being drawn
};

// The state every overlay pass starts from: the pixel projection (SetOrtho), depth test, face
// culling, blending and texturing off; fog as kept (on).
void SetOverlayPassState();

// The status line: Line in white, its baseline at (2, 12), unblended.
void DrawStatusLine(TTextLines& Text, const std::string& Line);

// The radar: the whole overlay space (Width x Height window pixels) squeezed into 64 x 48 pixels
// 5 from the lower-left corner of the window, behind a black backdrop at half opacity: a top view
// (10 units a pixel at 640 x 480) with the selected player (Roster[Current]) in blue at half the
// width and three quarters of the height from the top, its heading pointing up, and the others
// as red points at three quarters' opacity.
void DrawRadar(const TCamera& Camera, const std::vector<TPlayerSlot>& Roster, int Current,
               int Width, int Height);

// Messages in a panel centred in the window of Width x Height pixels: Caption on a dark strip,
// then each message, wrapped to the window, in black on light grey; when they do not all fit,
// the latest lines are kept. Unblended, unfogged. False (nothing drawn) when there is none, or
// no current context with the font lists.
bool DrawMessages(TTextLines& Text, const std::string& Caption,
                  const std::vector<std::string>& Messages, int Width, int Height);
