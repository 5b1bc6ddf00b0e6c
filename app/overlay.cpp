#include "app/overlay.h"

#include "app/scene.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "gl/text_line.h"
#include "platform/gl_current.h"

#include <algorithm>

namespace {

constexpr std::size_t MostTextLines = 64; // text lines kept, one per text drawn in a frame
constexpr int PanelMargin = 16; // pixels kept free between the message panel and the window edge
constexpr int PanelPadding = 8; // pixels around the panel's text
constexpr int PanelMinWidth = 200;
// The radar: the whole overlay space squeezed into this many pixels at the bottom left corner,
// the selected player at this fraction of the overlay's width and height from its top left.
constexpr int RadarLeft = 5, RadarBottom = 5, RadarWidth = 64, RadarHeight = 48;
constexpr float RadarCentreX = 0.5f, RadarCentreY = 0.75f;

// The status line: white, unblended.
void SetStatusLinePassState() {
    SetOverlayPassState();
    glColor3f(1, 1, 1);
}

// The radar: in the radar's corner of the window, blended.
void SetRadarPassState() {
    SetOverlayPassState();
    glEnable(GL_BLEND);
    glViewport(RadarLeft, RadarBottom, RadarWidth, RadarHeight);
}

// The message panel: unfogged, unblended.
void SetMessagesPassState() {
    SetOverlayPassState();
    glDisable(GL_FOG);
}

} // namespace

TTextLines::TTextLines(std::function<std::shared_ptr<platform::TFontFace>()> Face)
    : GetFace(std::move(Face)) {}

TTextLines::~TTextLines() = default;

void TTextLines::Draw(int X, int Y, const std::string& S) {
    glRasterPos2f(static_cast<float>(X), static_cast<float>(Y));
    if (Used >= MostTextLines) Used = 0;
    if (Used == Lines.size())
        Lines.push_back(std::make_unique<TTextLine>(GetFace(), FirstFontList, FontListCount));
    Lines[Used++]->Draw(S);
}

void TTextLines::Clear() {
    Lines.clear();
    Used = 0;
}

void SetOverlayPassState() {
    SetOrtho();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE); // both windings show (see the top of overlay.h)
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void DrawStatusLine(TTextLines& Text, const std::string& Line) {
    SetStatusLinePassState();
    Text.Draw(2, 12, Line);
    SetKeptState();
}

void DrawRadar(const TCamera& Camera, const std::vector<TPlayerSlot>& Roster, int Current,
               int Width, int Height) {
    SetRadarPassState();
    glColor4f(0, 0, 0, 0.5f);
    glBegin(GL_QUADS);
    glVertex2i(0, Height);
    glVertex2i(Width, Height);
    glVertex2i(Width, 0);
    glVertex2i(0, 0);
    glEnd();
    glTranslatef(static_cast<float>(Width) * RadarCentreX,
                 static_cast<float>(Height) * RadarCentreY, 0);
    glColor4f(1, 0, 0, 0.75f);
    glRotatef(Camera.Heading + 90, 0, 0, 1);
    glBegin(GL_POINTS);
    const float sx = Camera.TargetX, sy = Camera.TargetY;
    for (std::size_t i = 0; i < Roster.size(); ++i) {
        if (static_cast<int>(i) == Current) continue;
        glVertex2f(sx - Roster[i].X, Roster[i].Y - sy);
    }
    glColor3f(0, 0, 1);
    glVertex2f(0, 0);
    glEnd();
    glViewport(0, 0, Width, Height);
    SetKeptState();
}

bool DrawMessages(TTextLines& Text, const std::string& Caption,
                  const std::vector<std::string>& Messages, int Width, int Height) {
    if (Messages.empty() || !platform::HasCurrentGLContext() || !glIsList(' ')) return false;

    const std::shared_ptr<platform::TFontFace> font = Text.Face();
    platform::TFontFace& face = *font;
    const int lineHeight = face.LineHeight() + 2;
    std::vector<std::string> lines;
    for (const std::string& message : Messages) {
        if (!lines.empty()) lines.emplace_back(); // a blank line between two messages
        for (std::string& line :
             platform::WrapText(face, message, Width - 2 * (PanelMargin + PanelPadding)))
            lines.push_back(std::move(line));
    }
    const int titleHeight = lineHeight + PanelPadding;
    const auto room = static_cast<std::size_t>(
        std::max((Height - 2 * PanelMargin - titleHeight - 2 * PanelPadding) / lineHeight, 1));
    if (lines.size() > room) lines.erase(lines.begin(), lines.end() - static_cast<long>(room));

    int textWidth = face.TextExtent(Caption).Width;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, face.TextExtent(line).Width);
    const int width =
        std::min(std::max(textWidth + 2 * PanelPadding, PanelMinWidth), Width - 2 * PanelMargin);
    const int height = titleHeight + 2 * PanelPadding + static_cast<int>(lines.size()) * lineHeight;
    const int x = (Width - width) / 2;
    const int y = std::max((Height - height) / 3, PanelMargin);

    SetMessagesPassState();
    glColor3f(0.94f, 0.94f, 0.94f);
    glRecti(x, y, x + width, y + height);
    glColor3f(0.25f, 0.25f, 0.25f);
    glRecti(x, y, x + width, y + titleHeight);
    // Text.Draw's Y is the baseline.
    glColor3f(1, 1, 1);
    Text.Draw(x + PanelPadding, y + PanelPadding / 2 + face.Ascender(), Caption);
    glColor3f(0, 0, 0);
    int baseline = y + titleHeight + PanelPadding + face.Ascender();
    for (const std::string& line : lines) {
        Text.Draw(x + PanelPadding, baseline, line);
        baseline += lineHeight;
    }
    SetKeptState();
    return true;
}
