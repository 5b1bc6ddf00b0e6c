// The notice: one short line that shows for a moment where a person looks, just under the status
// line, to say what a key has just done (the model maker's keys: the skin, weapon, animation or
// frame now shown). TGLForm::ShowNotice (velkor1.h, defined in notice.cpp) puts it up; a new one
// replaces the one showing, and each lasts NoticeMilliseconds of the window's tick count
// (LastTick, which every frame's update reads). TGLForm::DrawOverlays draws it, over the status
// line and the radar, with DrawNotice.
//
// DrawNotice is an overlay pass (overlay.h): it starts from SetOverlayPassState, so face culling
// is off and its backdrop, a glRecti given from its top-left corner (clockwise on the screen under
// the pixel projection), shows; it ends with SetKeptState and leaves the whole-window viewport it
// found. Main thread only, with the GL context current.
#pragma once

#include <cstdint>
#include <string>

class TTextLines;

inline constexpr std::int32_t NoticeMilliseconds = 2000;

// The notice's place: a strip from the window's left edge, just under the status line.
inline constexpr int NoticeLeft = 0, NoticeTop = 16, NoticeHeight = 16;

// What the window shows as its notice, and since when.
struct TNotice {
    std::string Text;        // empty: no notice
    std::uint32_t Since = 0; // tick count when it was put up

    // Whether it shows at tick count Now: not empty, and put up less than NoticeMilliseconds
    // before Now (or after it: a notice put up during the frame's own update shows).
    bool ShowsAt(std::uint32_t Now) const {
        return !Text.empty() && static_cast<std::int32_t>(Now - Since) < NoticeMilliseconds;
    }
};

// Line in white on a black backdrop at half opacity, as wide as the text and 4 pixels more on
// each side, in the notice's strip (NoticeTop to NoticeTop + NoticeHeight), its baseline 12
// pixels below NoticeTop.
void DrawNotice(TTextLines& Text, const std::string& Line);
