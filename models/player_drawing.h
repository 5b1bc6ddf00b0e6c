// The one drawing of a posed player: its shadow pass, its body and its weapon, with the options
// of the view in one record (TDrawOptions). The demo's scene (app/scene.h DrawScene and
// DrawPlayerAt), velkor-tool render and the benchmarks all draw players through DrawPlayer, so
// an option of the view is added to TDrawOptions and read here, and every picture follows it.
//
// The GL state on entry is the scene's kept state (app/scene.h): texturing, depth test and face
// culling on, blending off; the model-view matrix places the player's own frame (z up, facing
// +x). DrawPlayer leaves the kept state and the matrices as it found them; the current
// texture, texture coordinate and colour are left as the textured pass leaves them (see
// TShadowTint). Main thread only, with the GL context current.
#pragma once

#include "models/q2_model.h"

#include <cstdint>
#include <optional>

class TQ2Player;

// How a player's body and weapon are drawn (the model maker's views); the shadow pass is the
// same in every view.
enum class TModelView : std::uint8_t {
    Textured,          // the skins, as the demo draws them
    TexturedWireframe, // the skins with the triangles' edges over them
    Wireframe,         // the triangles' edges alone
    Shaded,            // no skin: grey lit from the normals (TQ2Model::DrawShaded)
};
// The views in the order the view key steps through them, and their names for the notice.
inline constexpr TModelView ModelViews[] = {TModelView::Textured, TModelView::TexturedWireframe,
                                            TModelView::Wireframe, TModelView::Shaded};
inline constexpr const char* ModelViewNames[] = {"textured", "textured with wireframe", "wireframe",
                                                 "shaded"};
inline constexpr std::size_t ModelViewCount = std::size(ModelViews);
static_assert(std::size(ModelViewNames) == ModelViewCount);

// The colours (RGB) of the model maker's lines: the wireframe's edges, the normals and the
// bounding box.
inline constexpr float WireframeColour[3] = {1, 1, 1};
inline constexpr float NormalColour[3] = {0, 1, 1};
inline constexpr float BoundsColour[3] = {1, 1, 0};
// The length of a normal's line, model units (a player stands about 56 units tall).
inline constexpr float NormalLength = 4;

// How a player is drawn: one record for every option of the view, each with the default of the
// demo's plain picture.
struct TDrawOptions {
    // The light of the textured pass, in the player's own frame (see TModelLight); none: the
    // skins unlit, as they are. A model without a skin is lit all the same (UntexturedLight when
    // none is given); the shadow pass is never lit.
    std::optional<TModelLight> Light;
    // Whether the shadow pass is drawn: off for a picture on a transparent background, where a
    // flat shadow would stand over nothing (velkor-tool render --transparent).
    bool Shadow = true;
    // How the body and weapon are drawn; the light above is the light of the shaded view too
    // (UntexturedLight when none is given).
    TModelView View = TModelView::Textured;
    // Each vertex's normal as a short line (TQ2Model::DrawNormals, NormalLength, NormalColour)
    // over the body and weapon.
    bool Normals = false;
    // The bounding box of the pose shown (body and weapon, as posed now) as its twelve edges in
    // BoundsColour.
    bool Bounds = false;
};

// Column-major: keeps x and y, puts every vertex on z = -24 of model space, w stays 1.
inline constexpr float ShadowMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -24, 1};

// Draws Player as posed (TPlayerPose): the shadow pass of body and weapon (unless
// Options.Shadow is off), flattened by ShadowMatrix and tinted by Tint (SetShadowPassState),
// filled and depth-tested as the kept state has it; then the textured pass of body and weapon,
// under Options, which leaves in Tint the tint of the next player's shadow (the same in every
// view: a view that binds no skin records what the textured pass would have left); then the
// wireframe, normals and bounding box Options asks for; then Player's OnDraw hook, when
// assigned. Each model is drawn at the frame it shows for the player's Frame
// (TPlayerPose::ShownFrame): a weapon of fewer frames than the body is not drawn on the frames it
// lacks.
void DrawPlayer(TQ2Player& Player, TShadowTint& Tint, const TDrawOptions& Options = {});
// The same, the first shadow tinted by what is bound now (BoundShadowTint).
void DrawPlayer(TQ2Player& Player, const TDrawOptions& Options = {});
