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

#include <optional>

class TQ2Player;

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
};

// Column-major: keeps x and y, puts every vertex on z = -24 of model space, w stays 1.
inline constexpr float ShadowMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -24, 1};

// Draws Player as posed (TPlayerPose): the shadow pass of body and weapon (unless
// Options.Shadow is off), flattened by ShadowMatrix and tinted by Tint (SetShadowPassState),
// filled and depth-tested as the kept state has it; then the textured pass of body and weapon,
// under Options, which leaves in Tint the tint of the next player's shadow; then Player's OnDraw
// hook, when assigned. Each model is drawn at the frame it shows for the player's Frame
// (TPlayerPose::ShownFrame): a weapon of fewer frames than the body is not drawn on the frames it
// lacks.
void DrawPlayer(TQ2Player& Player, TShadowTint& Tint, const TDrawOptions& Options = {});
// The same, the first shadow tinted by what is bound now (BoundShadowTint).
void DrawPlayer(TQ2Player& Player, const TDrawOptions& Options = {});
