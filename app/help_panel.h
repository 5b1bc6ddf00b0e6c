// The help panel: every control of the main window, one row each, drawn over the scene while F1
// has it shown (TGLForm::ShowHelp). TGLForm::DrawOverlays draws it after the status line, the
// radar and the notice, so it covers them, and before the message panel.
//
// DrawHelpPanel is an overlay pass (overlay.h): it starts from SetOverlayPassState, so face
// culling is off and its backdrop, a glRecti given from its top-left corner (clockwise on the
// screen under the pixel projection), shows; it ends with SetKeptState and leaves the
// whole-window viewport it found. Main thread only, with the GL context current.
#pragma once

#include <span>

class TTextLines;

// One control: the input, as a person names it, and what it does.
struct THelpRow {
    const char* Input;
    const char* Action;
};

// The rows the panel lists, in the order of the README's controls table: the demo's own
// controls and the model maker's (F1 to F9, the mouse wheel, files dropped on the window).
extern const std::span<const THelpRow> ControlsHelp;

// The panel centred in the window of Width x Height pixels, behind its text a black backdrop at
// three quarters' opacity: a title line, then each row, its input in pale yellow in a column of
// its own and its action in white beside it. Unfogged.
void DrawHelpPanel(TTextLines& Text, std::span<const THelpRow> Rows, int Width, int Height);
