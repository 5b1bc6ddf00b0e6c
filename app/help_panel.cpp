/*
 * Lays out and draws a two-column table of texts sized from the font at each call. The rows are
 * measured first, since the backdrop's size and the second column's position depend on the widest
 * texts. The backdrop is then drawn, and the title and rows go over it from top to bottom.
 */
#include "app/help_panel.h"

#include "app/overlay.h"
#include "app/scene.h"
#include "gl/gl_binding.h"

#include <algorithm>
#include <memory>

namespace {

constexpr THelpRow HelpRows[] = {
    {"Up / Down", "walk forward / back"},
    {"Left / Right", "turn left / right"},
    {"Space", "attack (and types a space)"},
    {"Page Up / Page Down", "select the previous / next player"},
    {"typing", "add to the selected player's name tag"},
    {"Backspace", "delete the name's last character"},
    {"Insert", "show / hide the debug boxes"},
    {"left-button drag", "turn the camera"},
    {"mouse wheel", "camera nearer / farther"},
    {"F1", "show / hide this help"},
    {"F2 / Shift+F2", "next / previous body skin"},
    {"F3 / Shift+F3", "next / previous weapon, or none"},
    {"F4 / Shift+F4", "next / previous animation or run of frames, in a loop"},
    {"F5", "back to the ring's own animation"},
    {"F6", "pause / resume the animation"},
    {"F7 / F8", "one frame back / forward (pauses)"},
    {"Shift+F7 / Shift+F8", "half / double animation speed"},
    {"F9", "lighting on / off"},
    {"Shift+F9", "bounding box on / off"},
    {"F10 / Shift+F10", "next / previous view: textured, wireframe, shaded"},
    {"F11", "vertex normals on / off"},
    {"Shift+F11", "side by side with the next player / back"},
    {"F12", "save a screenshot"},
    {"Shift+F12", "start / stop recording the window (WebP)"},
    {"files dropped on the window", "add a player"},
    {"Escape", "quit"},
};

constexpr const char* Title = "Controls (F1 hides this)";
constexpr int HelpPadding = 10; // pixels between the backdrop's edge and the text
constexpr int ColumnGap = 16;   // pixels between the input and the action columns

// The panel: unfogged, blended (its backdrop).
void SetHelpPanelPassState() {
    // Comes first, so that the fog and blend settings below hold whatever it sets.
    SetOverlayPassState();
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
}

} // namespace

// Views the static array without copying it; the header's extern declaration gives this const
// object external linkage.
const std::span<const THelpRow> ControlsHelp{HelpRows};

void DrawHelpPanel(TTextLines& Text, std::span<const THelpRow> Rows, int Width, int Height) {
    // Holding the shared pointer keeps the face alive for as long as the reference below is used.
    const std::shared_ptr<platform::TFontFace> font = Text.Face();
    platform::TFontFace& face = *font;
    const int lineHeight = face.LineHeight() + 2;
    int inputWidth = 0, actionWidth = 0;
    for (const THelpRow& row : Rows) {
        inputWidth = std::max(inputWidth, face.TextExtent(row.Input).Width);
        actionWidth = std::max(actionWidth, face.TextExtent(row.Action).Width);
    }
    // The title counts too, as it may be wider than both columns: columns of 150 and 300 pixels
    // give 150 + 16 + 300 + 20 = 486.
    const int width = std::max(inputWidth + ColumnGap + actionWidth, face.TextExtent(Title).Width) +
                      2 * HelpPadding;
    // The 2 stands for the title and the blank line under it: 26 rows make 28 line heights plus 20
    // pixels.
    const int height = (static_cast<int>(Rows.size()) + 2) * lineHeight + 2 * HelpPadding;
    const int x = (Width - width) / 2;
    // In a window too short for the panel the top stays at 0, so the title remains in view and the
    // last rows are cut off; x has no such limit and may be negative.
    const int y = std::max((Height - height) / 2, 0);

    SetHelpPanelPassState();
    glColor4f(0, 0, 0, 0.75f);
    glRecti(x, y, x + width, y + height);
    glDisable(GL_BLEND);
    // Text.Draw's Y is the baseline.
    int baseline = y + HelpPadding + face.Ascender();
    glColor3f(1, 1, 1);
    Text.Draw(x + HelpPadding, baseline, Title);
    baseline += 2 * lineHeight; // a blank line under the title
    for (const THelpRow& row : Rows) {
        glColor3f(1, 0.9f, 0.5f);
        Text.Draw(x + HelpPadding, baseline, row.Input);
        glColor3f(1, 1, 1);
        // Offset by the widest input rather than this row's own, so the actions line up.
        Text.Draw(x + HelpPadding + inputWidth + ColumnGap, baseline, row.Action);
        baseline += lineHeight;
    }
    SetKeptState();
}
