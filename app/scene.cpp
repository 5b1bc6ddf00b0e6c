#include "app/scene.h"

#include "gl/frustum.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/q2_player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

const float FogColor[4] = {0.0f, 0.0f, 0.5f, 1.0f};

namespace {

constexpr float FogStart = 100, FogEnd = 500; // eye distances, at DefaultCameraDistance

constexpr float CullRadius = 32;     // bounding sphere of a player around its origin
constexpr float TagHeight = 32;      // tag of another player, above its origin
constexpr float OwnTagDepth = -16;   // tag of the selected player, below its origin ...
constexpr float OwnTagForward = -32; // ... and then this far towards the viewer
constexpr float BoxHalfSize = 32;

// The players: the perspective projection, the kept state; the far plane and the fog Farther
// out.
void SetScenePassState(float Farther) {
    SetPerspective(Farther);
    glFogf(GL_FOG_START, FogStart + Farther);
    glFogf(GL_FOG_END, FogEnd + Farther);
    SetKeptState();
}

// The name tags, over the players: blended at the colour each tag sets, textured, depth-tested.
void SetTagPassState() {
    glEnable(GL_BLEND);
}

// Both passes of the player.
int TrianglesOf(const TQ2Player& Player) {
    return 2 * (Player.Body.TriangleCount() + Player.Weapon.TriangleCount());
}

// The tag at (X, Y, Z), turned to face the eye, then moved Forward along the eye's forward
// direction (negative: towards the viewer).
void DrawTagAt(const TNameTag& Tag, const TCamera& Camera, float X, float Y, float Z,
               float Forward) {
    glColor4f(1, 1, 1, Tag.Alpha);
    glPushMatrix();
    glTranslatef(X, Y, Z);
    glMultMatrixf(Camera.FacingTurn);
    if (Forward != 0) glTranslatef(0, Forward, 0);
    Tag.Draw();
    glPopMatrix();
}

} // namespace

TPlayerSlot::TPlayerSlot(std::unique_ptr<TQ2Player> player, float x, float y, float angle,
                         std::int32_t life)
    : Player(std::move(player)), X(x), Y(y), Angle(angle), Life(life) {}
TPlayerSlot::TPlayerSlot(TPlayerSlot&&) noexcept = default;
TPlayerSlot& TPlayerSlot::operator=(TPlayerSlot&&) noexcept = default;
TPlayerSlot::~TPlayerSlot() = default;

void SetFixedGLState() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, FogStart);
    glFogf(GL_FOG_END, FogEnd);
    glFogf(GL_FOG_DENSITY, 0.5f);
    glFogfv(GL_FOG_COLOR, FogColor);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void SetKeptState() {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_FOG);
    glDisable(GL_BLEND);
}

TViewPoint ViewPointOf(const TPlayerSlot& Slot) {
    return {Slot.X, Slot.Y, Slot.Angle};
}

float CameraLift(float Distance) {
    constexpr float Lift = 20;
    const float share =
        (Distance - NearestCameraDistance) / (DefaultCameraDistance - NearestCameraDistance);
    return Lift * std::clamp(share, 0.0f, 1.0f);
}

TCamera LookFromBehind(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch,
                       float Distance) {
    return LookFromBehind(ViewPointOf(Selected), CameraYaw, CameraPitch, Distance);
}

TCamera LookFromBehind(const TViewPoint& Selected, float CameraYaw, float CameraPitch,
                       float Distance) {
    glTranslatef(0, -CameraLift(Distance), -Distance);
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

TCamera BeginScene(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch,
                   float Distance) {
    return BeginScene(ViewPointOf(Selected), CameraYaw, CameraPitch, Distance);
}

TCamera BeginScene(const TViewPoint& Selected, float CameraYaw, float CameraPitch, float Distance) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetScenePassState(std::max(Distance - DefaultCameraDistance, 0.0f));
    return LookFromBehind(Selected, CameraYaw, CameraPitch, Distance);
}

int CullPlayers(const TCamera& Camera, std::vector<TPlayerSlot>& Roster) {
    ExtractFrustum(Camera.Projection, Camera.ModelView);
    int hidden = 0;
    for (TPlayerSlot& slot : Roster) {
        slot.Visible = SphereInFrustum(slot.X, slot.Y, 0, CullRadius);
        hidden += slot.Visible ? 0 : 1;
    }
    return hidden;
}

TSlicePolicy::TSlicePolicy(int Threads) : Sliced(Threads >= 1 && Threads <= MostThreadsForSlices) {
    if (const char* forced = std::getenv("VELKOR_SLICES")) {
        if (std::strcmp(forced, "on") == 0) Sliced = true;
        if (std::strcmp(forced, "off") == 0) Sliced = false;
    }
}

void TSlicePolicy::StartFrame(int FrameTriangles) {
    Slice = std::max(SliceTriangles, FrameTriangles / MostSlices);
    // A frame that fits in one slice goes out whole at the swap: a flush of it alone would make
    // the rasteriser pass over the tiles twice (the players, then the tags and overlays) for no
    // work done alongside.
    SlicedNow = Sliced && FrameTriangles > Slice;
    Unflushed = 0;
}

void TSlicePolicy::Sent(int Triangles) {
    Unflushed += Triangles;
    if (SlicedNow && Unflushed >= Slice) {
        glFlush();
        Unflushed = 0;
    }
}

void TSlicePolicy::EndFrame() {
    if (SlicedNow && Unflushed > 0) glFlush();
    Unflushed = 0;
}

void DrawScene(const TCamera& Camera, const std::vector<TPlayerSlot>& Roster, int Current,
               TSlicePolicy& Slices, const TDrawOptions& Options) {
    int triangles = 0;
    for (const TPlayerSlot& slot : Roster)
        if (slot.Visible) triangles += TrianglesOf(*slot.Player);
    Slices.StartFrame(triangles);
    // The first shadow is tinted by what the frame before left bound; each later one by the
    // player drawn before it.
    TShadowTint tint = BoundShadowTint();
    for (const TPlayerSlot& slot : Roster) {
        if (!slot.Visible) continue;
        DrawPlayerAt(slot, tint, Options);
        Slices.Sent(TrianglesOf(*slot.Player));
    }
    Slices.EndFrame();

    SetTagPassState();
    for (std::size_t i = 0; i < Roster.size(); ++i) {
        const TPlayerSlot& slot = Roster[i];
        if (static_cast<int>(i) == Current || !slot.Visible || slot.Tag.Name.empty()) continue;
        DrawTagAt(slot.Tag, Camera, slot.X, slot.Y, TagHeight, 0);
    }
    if (const TNameTag& own = Roster[static_cast<std::size_t>(Current)].Tag; !own.Name.empty())
        DrawTagAt(own, Camera, Camera.TargetX, Camera.TargetY, OwnTagDepth, OwnTagForward);
    SetKeptState();
}

TDrawOptions SceneDrawOptions(bool Lit) {
    TDrawOptions options;
    if (Lit) {
        const float* w = SceneLightDirection;
        options.Light = TModelLight{{w[0], w[1], w[2]}, SceneAmbient};
    }
    return options;
}

void DrawPlayerAt(const TPlayerSlot& Slot, TShadowTint& Tint, const TDrawOptions& Options) {
    glPushMatrix();
    glTranslatef(Slot.X, Slot.Y, 0);
    glRotatef(Slot.Angle, 0, 0, 1);
    TDrawOptions own = Options;
    if (Slot.View != TModelView::Textured) own.View = Slot.View;
    own.Normals = own.Normals || Slot.Normals;
    own.Bounds = own.Bounds || Slot.Bounds;
    if (own.Light) {
        // The world's light seen from the player's frame, which is turned by Angle about z.
        const double a = Slot.Angle * std::numbers::pi / 180;
        const double c = std::cos(a), s = std::sin(a);
        const TVector3 w = own.Light->Direction;
        own.Light->Direction = {static_cast<float>(w.x * c + w.y * s),
                                static_cast<float>(w.y * c - w.x * s), w.z};
    }
    DrawPlayer(*Slot.Player, Tint, own);
    glPopMatrix();
}

void DrawDebugBox() {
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
