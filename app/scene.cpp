// The main window's frame: the simulation step, the scene seen from behind the selected player
// with the players outside the view volume skipped, the name tags, and the overlay (status line
// and radar); then the frame is presented. Messages no box could show are drawn over it all;
// without a roster they are all the window shows.
//
// The kept GL state, expected on entry and left on exit (SetKeptState): texturing, depth test,
// face culling and fog on, blending off, the blend function source alpha / one minus source
// alpha, the viewport the whole client area. Each pass sets what it needs on top of that in a
// function of its own (Set...PassState; the shadow and textured passes in models/q2_model.h).
// Both matrices are reloaded every frame. World frame: z up, a player at (X, Y, 0) facing
// (cos Angle, sin Angle). Main thread only, with the window's context current.
#include "app/scene.h"
#include "app/config_files.h"
#include "app/screenshot.h"
#include "app/velkor1.h"
#include "gl/frustum.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "gl/text_line.h"
#include "models/q2_player.h"
#include "platform/gl_current.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float CullRadius = 32;     // bounding sphere of a player around its origin
constexpr float TagHeight = 32;      // tag of another player, above its origin
constexpr float OwnTagDepth = -16;   // tag of the selected player, below its origin ...
constexpr float OwnTagForward = -32; // ... and then this far towards the viewer
constexpr float BoxHalfSize = 32;
constexpr int PanelMargin = 16; // pixels kept free between the message panel and the window edge
constexpr int PanelPadding = 8; // pixels around the panel's text
constexpr int PanelMinWidth = 200;
// The rasteriser works only on what it has been handed. With few rasteriser threads, glFlush
// after about this many triangles of players sets them to work on those while this thread goes
// on with the next players, instead of leaving them idle until the buffer swap. With many, their
// share of the frame is small and waking them all for every slice costs more than it saves: the
// players then go out in one piece.
// Many slices cost more than they save again (a thousand players in slices of 4096 triangles
// take half as long again as in one piece): the slices grow to keep within MostSlices.
constexpr int SliceTriangles = 4096;
constexpr int MostSlices = 64;
constexpr int MostThreadsForSlices = 4;
constexpr std::size_t MostTextLines = 64; // text lines kept, one per text drawn in a frame
// The radar: the whole overlay space squeezed into this many pixels at the bottom left corner,
// the selected player at this fraction of the overlay's width and height from its top left.
constexpr int RadarLeft = 5, RadarBottom = 5, RadarWidth = 64, RadarHeight = 48;
constexpr float RadarCentreX = 0.5f, RadarCentreY = 0.75f;

// The state between the passes and between frames (see the top of this file), but for the
// viewport.
void SetKeptState() {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_FOG);
    glDisable(GL_BLEND);
}

// The players: the perspective projection, the kept state.
void SetScenePassState() {
    SetPerspective();
    SetKeptState();
}

// The name tags, over the scene: blended at the colour each tag sets, textured, depth-tested.
void SetTagPassState() {
    glEnable(GL_BLEND);
}

// The status line: window pixels from the top left, white, drawn over everything, untextured
// (the text line brings its own texture), unblended.
void SetStatusLinePassState() {
    SetOrtho();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

// The radar: the overlay space (as the status line) in the radar's corner of the window,
// blended, untextured.
void SetRadarPassState() {
    glEnable(GL_BLEND);
    glViewport(RadarLeft, RadarBottom, RadarWidth, RadarHeight);
}

// The message panel: window pixels from the top left, drawn over everything, untextured,
// unfogged, both faces, unblended.
void SetMessagesPassState() {
    SetOrtho();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

} // namespace

TCamera LookFromBehind(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch) {
    glTranslatef(0, -20, -200);
    glRotatef(-60, 1, 0, 0);
    glRotatef(-90, 0, 0, 1);
    glRotatef(CameraYaw, 0, 0, 1);
    glRotatef(CameraPitch, 0, 1, 0);
    glRotatef(180 - Selected.Angle, 0, 0, 1);
    glTranslatef(-Selected.X, -Selected.Y, 0);

    TCamera camera;
    glGetFloatv(GL_PROJECTION_MATRIX, camera.Projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, camera.ModelView);
    const float* m = camera.ModelView;
    float* turn = camera.FacingTurn;
    for (int i = 0; i < 3; ++i) {
        turn[i] = m[4 * i];          // x to the eye's right (row 0 of the rotation)
        turn[4 + i] = -m[4 * i + 2]; // y to the eye's forward (minus row 2)
        turn[8 + i] = m[4 * i + 1];  // z to the eye's up (row 1)
    }
    turn[15] = 1;
    camera.TargetX = Selected.X;
    camera.TargetY = Selected.Y;
    camera.Heading = Selected.Angle;
    return camera;
}

void DrawPlayerAt(const TPlayerSlot& Slot, TShadowTint& Tint) {
    glPushMatrix();
    glTranslatef(Slot.X, Slot.Y, 0);
    glRotatef(Slot.Angle, 0, 0, 1);
    Slot.Player->Draw(Tint);
    glPopMatrix();
}

void TGLForm::RenderFrame() {
    TextLinesUsed = 0;
    if (Current < 0) {
        if (platform::Application && !platform::Application->UnshownMessages().empty()) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (DrawMessages()) SwapGL();
        }
        return;
    }
    UpdateFrame();
    FrameCount.fetch_add(1);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetScenePassState();

    const TPlayerSlot& S = Roster[Current];
    const TCamera camera = LookFromBehind(S, CameraYaw, CameraPitch);
    ExtractFrustum(camera.Projection, camera.ModelView);

    const int n = static_cast<int>(Roster.size());
    HiddenCount = n;
    int triangles = 0; // of the visible players, both passes
    for (const TPlayerSlot& slot : Roster) {
        TQ2Player& player = *slot.Player;
        player.Visible = SphereInFrustum(slot.X, slot.Y, 0, CullRadius);
        if (!player.Visible) continue;
        --HiddenCount;
        triangles += 2 * (player.Body.TriangleCount() + player.Weapon.TriangleCount());
    }
    static const bool sliced = RasteriserThreads() <= MostThreadsForSlices;
    const int slice = std::max(SliceTriangles, triangles / MostSlices);
    int unflushed = 0; // triangles sent since the last glFlush
    // The first shadow is tinted by what the frame before left bound; each later one by the
    // player drawn before it.
    TShadowTint tint = BoundShadowTint();
    for (const TPlayerSlot& slot : Roster) {
        const TQ2Player& player = *slot.Player;
        if (!player.Visible) continue;
        DrawPlayerAt(slot, tint);
        unflushed += 2 * (player.Body.TriangleCount() + player.Weapon.TriangleCount());
        if (sliced && unflushed >= slice) {
            glFlush();
            unflushed = 0;
        }
    }
    // The last players are rasterised while the tags and the overlay are sent.
    if (sliced && unflushed > 0) glFlush();

    SetTagPassState();
    for (int i = 0; i < n; ++i) {
        const TPlayerSlot& slot = Roster[static_cast<std::size_t>(i)];
        const TQ2Player& player = *slot.Player;
        if (i == Current || !player.Visible || player.Name.empty()) continue;
        glColor4f(1, 1, 1, player.TagAlpha);
        glPushMatrix();
        glTranslatef(slot.X, slot.Y, TagHeight);
        glMultMatrixf(camera.FacingTurn);
        player.DrawTag();
        glPopMatrix();
    }
    if (const TQ2Player& own = *S.Player; !own.Name.empty()) {
        glColor4f(1, 1, 1, own.TagAlpha);
        glPushMatrix();
        glTranslatef(camera.TargetX, camera.TargetY, OwnTagDepth);
        glMultMatrixf(camera.FacingTurn);
        glTranslatef(0, OwnTagForward, 0);
        own.DrawTag();
        glPopMatrix();
    }

    // Overlay, in window pixels from the top left.
    SetStatusLinePassState();
    DrawText(2, 12,
             StatusText + " " + std::to_string(HiddenCount) + " of " + std::to_string(n) +
                 " hidden");

    // Radar: the whole overlay space squeezed into the radar's pixels (10 units a pixel at
    // 640 x 480), a top view centred on the selected player, its heading pointing up.
    SetRadarPassState();
    glColor4f(0, 0, 0, 0.5f);
    glBegin(GL_QUADS);
    glVertex2i(0, ClientHeight);
    glVertex2i(ClientWidth, ClientHeight);
    glVertex2i(ClientWidth, 0);
    glVertex2i(0, 0);
    glEnd();
    glTranslatef(static_cast<float>(ClientWidth) * RadarCentreX,
                 static_cast<float>(ClientHeight) * RadarCentreY, 0);
    glColor4f(1, 0, 0, 0.75f);
    glRotatef(camera.Heading + 90, 0, 0, 1);
    glBegin(GL_POINTS);
    const float sx = camera.TargetX, sy = camera.TargetY;
    for (int i = 0; i < n; ++i) {
        if (i == Current) continue;
        const TPlayerSlot& slot = Roster[static_cast<std::size_t>(i)];
        glVertex2f(sx - slot.X, slot.Y - sy);
    }
    glColor3f(0, 0, 1);
    glVertex2f(0, 0);
    glEnd();

    glViewport(0, 0, ClientWidth, ClientHeight);
    SetKeptState();

    DrawMessages();
    SaveRequestedScreenshot(ClientWidth, ClientHeight, ".", PicturesFolder());
    SwapGL();
}

void TGLForm::DrawText(int X, int Y, const std::string& S) {
    glRasterPos2f(static_cast<float>(X), static_cast<float>(Y));
    // The pixels the font lists would give, in one quad (see TTextLine). The n-th text of a
    // frame has a line of its own, which keeps its texture while its text stays the same.
    if (TextLinesUsed >= MostTextLines) TextLinesUsed = 0;
    if (TextLinesUsed == TextLines.size())
        TextLines.push_back(std::make_unique<TTextLine>(FontFace(), FirstFontList, FontListCount));
    TextLines[TextLinesUsed++]->Draw(S);
}

void TGLForm::DrawBox(TQ2Player* /*Sender*/) {
    if (!ShowBoxes) return;
    constexpr float h = BoxHalfSize;
    // One closed line through the eight corners: eight of the cube's twelve edges.
    static constexpr float corners[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h},
                                            {-h, h, h},   {h, h, h},   {h, h, -h}, {-h, h, -h}};
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0.8f, 0, 0.25f);
    glBegin(GL_LINE_LOOP);
    for (const auto& c : corners)
        glVertex3fv(c);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

bool TGLForm::DrawMessages() {
    if (!platform::Application || !platform::HasCurrentGLContext() || !glIsList(' ')) return false;
    const std::vector<std::string>& messages = platform::Application->UnshownMessages();
    if (messages.empty()) return false;

    platform::TFontFace& face = *FontFace();
    const int lineHeight = face.LineHeight() + 2;
    std::vector<std::string> lines;
    for (const std::string& message : messages) {
        if (!lines.empty()) lines.emplace_back(); // a blank line between two messages
        for (std::string& line :
             platform::WrapText(face, message, ClientWidth - 2 * (PanelMargin + PanelPadding)))
            lines.push_back(std::move(line));
    }
    const int titleHeight = lineHeight + PanelPadding;
    const auto room = static_cast<std::size_t>(std::max(
        (ClientHeight - 2 * PanelMargin - titleHeight - 2 * PanelPadding) / lineHeight, 1));
    if (lines.size() > room) lines.erase(lines.begin(), lines.end() - static_cast<long>(room));

    int textWidth = face.TextExtent(Caption).Width;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, face.TextExtent(line).Width);
    const int width = std::min(std::max(textWidth + 2 * PanelPadding, PanelMinWidth),
                               ClientWidth - 2 * PanelMargin);
    const int height = titleHeight + 2 * PanelPadding + static_cast<int>(lines.size()) * lineHeight;
    const int x = (ClientWidth - width) / 2;
    const int y = std::max((ClientHeight - height) / 3, PanelMargin);

    SetMessagesPassState();
    glColor3f(0.94f, 0.94f, 0.94f);
    glRecti(x, y, x + width, y + height);
    glColor3f(0.25f, 0.25f, 0.25f);
    glRecti(x, y, x + width, y + titleHeight);
    // DrawText's Y is the baseline.
    glColor3f(1, 1, 1);
    DrawText(x + PanelPadding, y + PanelPadding / 2 + face.Ascender(), Caption);
    glColor3f(0, 0, 0);
    int baseline = y + titleHeight + PanelPadding + face.Ascender();
    for (const std::string& line : lines) {
        DrawText(x + PanelPadding, baseline, line);
        baseline += lineHeight;
    }
    SetKeptState();
    return true;
}
