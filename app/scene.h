// The scene of the main window's frame, drawn from plain records: the players of the roster
// (TPlayerSlot) seen by a camera (TCamera) from behind the selected one. The window's frame
// (TGLForm::RenderFrame, velkor1.h) draws it with BeginScene, CullPlayers and DrawScene;
// velkor-tool render draws one player with LookFromBehind and DrawPlayerAt, so that a rendered
// player is the demo's own drawing of it. What is drawn over the scene is in overlay.h.
//
// The kept GL state, expected on entry and left on exit by every pass of the frame
// (SetKeptState): texturing, depth test, face culling (back faces; fronts are counter-clockwise)
// and fog on, blending off, the blend function source alpha / one minus source alpha, the
// viewport the whole client area. Each pass sets what it needs on top of that in a function of
// its own (Set...PassState; the shadow and textured passes in models/q2_model.h). Both matrices
// are reloaded every frame. World frame: z up, a player at (X, Y, 0) facing
// (cos Angle, sin Angle). Main thread only, with the GL context current.
#pragma once

#include "gl/name_tag.h"
#include "models/player_drawing.h"

#include <cstdint>
#include <memory>
#include <vector>

class TQ2Player;

// One player of the roster, in roster order, with what the scene keeps of it. Angle is in
// degrees, 0 facing +x, never reduced modulo 360; Life counts hits left (4 at start, 0 dead).
// Made from its player, place, heading and lives; its tag is named by the owner (LoadPlayer).
struct TPlayerSlot {
    TPlayerSlot() = default;
    TPlayerSlot(std::unique_ptr<TQ2Player> player, float x, float y, float angle,
                std::int32_t life);
    TPlayerSlot(TPlayerSlot&&) noexcept;
    TPlayerSlot& operator=(TPlayerSlot&&) noexcept;
    ~TPlayerSlot();

    std::unique_ptr<TQ2Player> Player; // the slot's own; freed with the slot
    float X = 0, Y = 0;
    float Angle = 0;
    std::int32_t Life = 0;
    TNameTag Tag;           // the name tag above the player; its texture goes with the slot
    bool Visible = false;   // the player meets the view volume (CullPlayers)
    std::int32_t Index = 0; // the slot's place in the roster (LayOutRing)
    // How the player is drawn (the model maker's F10, F11 and Shift+F9): see TDrawOptions.
    TModelView View = TModelView::Textured;
    bool Normals = false;
    bool Bounds = false;
};

// The fog colour, RGBA.
extern const float FogColor[4];

// The scene's one light while lighting is on ([Options] Lighting=1 of the roster file, F9): a
// directional light fixed in the world, shining from (1, 2, 2) / 3 (towards the light: +x, +y
// and up, so that a player seen from behind at the start of the ring has its right side lit and
// its left side dark), with an ambient floor of 0.4 so that no side is black. Only the textured
// pass of the players is lit; shadows, tags and overlays are drawn as they are without it.
inline constexpr float SceneLightDirection[3] = {1.0f / 3, 2.0f / 3, 2.0f / 3};
inline constexpr float SceneAmbient = 0.4f;

// The drawing options of the scene's players (TDrawOptions, models/player_drawing.h), in the
// world frame: the scene's light when Lit, else none. DrawPlayerAt turns them into each
// player's frame.
TDrawOptions SceneDrawOptions(bool Lit);

// The fixed OpenGL state of the scene, set once on a new context: the blend function, depth
// test, back-face culling, 2D texturing, linear fog in FogColor from 100 to 500 units (BeginScene
// moves it out with a farther camera), repeating texture wrap.
void SetFixedGLState();
// The kept state (see the top of this file), but for the viewport.
void SetKeptState();

// The camera of one frame, computed once by LookFromBehind; the view volume, the turn of the
// name tags and the radar are derived from it. Matrices are column-major (element
// 4 * column + row), as GL keeps them.
struct TCamera {
    float Projection[16] = {}; // the projection in force when the camera was loaded
    float ModelView[16] = {};  // world to eye: what LookFromBehind loaded
    // The turn that makes a plane facing -y (x right, z up) face the eye: its columns are the
    // eye's right, forward and up directions in the world frame (the basis of ModelView's
    // rotation, reordered).
    float FacingTurn[16] = {};
    float TargetX = 0, TargetY = 0; // place of the selected player, world units
    float Heading = 0;              // heading of the selected player, degrees
};

// The camera's distance from the centre of view, world units: the demo's own, and the nearest
// and farthest the mouse wheel takes it to (half and three times the demo's).
inline constexpr float DefaultCameraDistance = 200;
inline constexpr float NearestCameraDistance = 100;
inline constexpr float FarthestCameraDistance = 600;

// What the camera looks from behind: a place on the ground and a heading (degrees), the
// selected player's, or the middle of two players side by side (the model maker's Shift+F11).
struct TViewPoint {
    float X = 0, Y = 0;
    float Angle = 0;
};
TViewPoint ViewPointOf(const TPlayerSlot& Slot);

// How far the centre of view lies above the view point's origin, in the eye's up direction,
// at a camera Distance units away: 20 from the demo's distance out, coming down in proportion
// to 0 at the nearest, so that the nearest camera aims at the origin, the middle of a standing
// player model (whose feet are 24 units below it), and keeps its feet and shadow in view.
float CameraLift(float Distance);

// Loads the camera onto the model-view matrix: Distance units behind the view point, the centre
// of view CameraLift(Distance) above it, tilted 30 degrees down to the ground, looking along
// the view point's heading (the selected player's), turned by the camera's yaw and pitch
// (degrees). Returns it, read back with the projection in force. Needs the perspective
// projection loaded (SetPerspective).
TCamera LookFromBehind(const TViewPoint& Point, float CameraYaw, float CameraPitch,
                       float Distance = DefaultCameraDistance);
TCamera LookFromBehind(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch,
                       float Distance = DefaultCameraDistance);

// Starts a frame's scene: clears colour and depth, loads the perspective projection and the kept
// state, then the camera behind Selected (LookFromBehind), which it returns. A camera farther
// than DefaultCameraDistance moves the far plane and the fog out by as much, so that the scene
// around the selected player is fogged and clipped as from the demo's own distance; a nearer
// one leaves both as they are.
TCamera BeginScene(const TViewPoint& Point, float CameraYaw, float CameraPitch,
                   float Distance = DefaultCameraDistance);
TCamera BeginScene(const TPlayerSlot& Selected, float CameraYaw, float CameraPitch,
                   float Distance = DefaultCameraDistance);

// Sets each slot's Visible: whether its bounding sphere (32 units around its origin) meets the
// camera's view volume. Returns how many are not visible.
int CullPlayers(const TCamera& Camera, std::vector<TPlayerSlot>& Roster);

// When the players' draws are handed to the rasteriser: Mesa's llvmpipe works only on what it
// has been handed. With up to MostThreadsForSlices rasteriser threads, a glFlush after each slice
// of players sets them to work on those while this thread goes on with the next players, instead
// of leaving them idle until the buffer swap (at 64 players: 1.2x on five and on eight threads).
// With more, their share of the frame is small and waking them all for every slice costs more
// than it saves (fifteen threads: a tenth slower in slices): the players then go out in one
// piece, as they do with no thread (the rasteriser then works on this thread). Each slice makes
// the rasteriser pass over the tiles again, so a slice holds at least SliceTriangles triangles
// and a frame at most MostSlices slices (at 256 players on five threads, 64 slices are slower
// than one piece, 8 faster); a frame that fits in one slice goes out whole at the swap.
// Triangles are counted over both passes of a player (shadow and textured).
class TSlicePolicy {
public:
    // Threads: the rasteriser's (RasteriserThreads, gl/gl_setup.h). VELKOR_SLICES=on or off in
    // the environment forces slicing either way, for measuring the policy (bench/peers/threads).
    explicit TSlicePolicy(int Threads);

    // Starts the players of a frame, FrameTriangles triangles in all.
    void StartFrame(int FrameTriangles);
    // After a player of Triangles triangles has been sent: glFlush once a slice is full.
    void Sent(int Triangles);
    // After the last player: glFlush the rest, so that it is rasterised while the name tags and
    // the overlays are sent.
    void EndFrame();

    // Whether the frame started last goes out in slices.
    bool SlicesThisFrame() const { return SlicedNow; }

    static constexpr int SliceTriangles = 4096;
    static constexpr int MostSlices = 8;
    static constexpr int MostThreadsForSlices = 8;

private:
    bool Sliced;
    bool SlicedNow = false; // Sliced, and this frame holds more than one slice
    int Slice = 0;          // triangles a slice holds in this frame
    int Unflushed = 0;      // triangles sent since the last glFlush
};

// Draws the visible players in roster order (DrawPlayerAt, under Options, in the world frame;
// the first shadow tinted by what the frame before left bound, each later one by the player
// drawn before it),
// handed to the rasteriser as Slices decides, then the name tags of the visible players, blended
// at each tag's Alpha and turned to face the eye: each other player's above it, the
// selected one's (Roster[Current]) below it and towards the viewer, last. Leaves the kept state.
void DrawScene(const TCamera& Camera, const std::vector<TPlayerSlot>& Roster, int Current,
               TSlicePolicy& Slices, const TDrawOptions& Options = {});

// Draws the slot's player at its place and heading through DrawPlayer (models/player_drawing.h:
// shadow pass tinted by Tint, textured pass, OnDraw hook) under Options, given in the world
// frame and turned into the player's (its light), with the slot's own view (in place of
// Options.View unless the slot's is the textured one), normals and bounding box (on when either
// asks for them); Tint is left as the tint of the next player's shadow (see TShadowTint). The
// model-view matrix is left as it was.
void DrawPlayerAt(const TPlayerSlot& Slot, TShadowTint& Tint, const TDrawOptions& Options = {});

// The debug box around a player's origin (a player's OnDraw hook draws it in the player's model
// frame): one closed line through the eight corners of a 64-unit cube, untextured, in opaque
// green (the colour's alpha of 0.25 is not used: blending is off in the players' passes), fogged
// as the players are; texturing is on again afterwards.
void DrawDebugBox();
