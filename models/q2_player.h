// TQ2Player: one animated character of the scene: a posed body and weapon (TPlayerPose,
// models/player_pose.h: the twenty standard player animations at one model frame every 180 ms
// blended linearly, random idle gestures at the start of every stand loop), loaded from the
// shared caches and kept up with them, drawn with its flat shadow through DrawPlayer
// (models/player_drawing.h). Its name tag is the scene's (TPlayerSlot, app/scene.h).
//
// Contract:
// - Owns Body and Weapon.
// - Use: SetModel/SetSkin on Body and Weapon, Load (GL context current); then every frame
//   SetAnimation as needed, Animate(elapsed ms) and DrawPlayer (GL context current).
// - The pose and the animation state are TPlayerPose's, under its contract.
// - Hooks are called only when assigned, with the player as their one argument.
// Main thread only. SetAnimation and Animate touch no GL state.
#pragma once

#include "models/player_pose.h"
#include "models/q2_model.h"

#include <functional>

class TQ2Player;

using TPlayerEvent = std::function<void(TQ2Player*)>;

class TQ2Player : public TPlayerPose {
public:
    TQ2Player() = default;
    ~TQ2Player() override;

    // Loads both models (their exceptions pass unchanged; a weapon without a model name is no
    // weapon and loads nothing), ends a chosen animation without bringing anything back and
    // starts the stand animation (Start). Needs a current GL context for the skins.
    void Load();
    // TPlayerPose::Animate, then OnAnimationEnd after a step that ran past the end of an
    // animation.
    void Animate(int elapsed);
    // Takes what the caches now hold under the models' and skins' names (TQ2Model::Reacquire),
    // after a file of the player's changed and the caches reloaded it, and shows the same moment
    // of the same animation in the new frames: Frame, blended from PrevFrame at FrameTime. The
    // animation and its timing are left alone. An exception from the caches leaves a model as
    // it was. Needs a current GL context.
    void Reacquire();

    TPlayerEvent OnAnimationEnd; // after a step that ran past the end of an animation
    TPlayerEvent OnDraw;         // at the end of DrawPlayer; binds no texture, sends no coordinate
};
