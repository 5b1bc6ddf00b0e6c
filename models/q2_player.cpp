/*
 * Loads, animates and refreshes a player's body and weapon together.
 */
#include "models/q2_player.h"

TQ2Player::~TQ2Player() = default;

void TQ2Player::Load() {
    Body.Load();
    if (!Weapon.ModelName.empty()) Weapon.Load(); // no model name: no weapon
    Start();
}

void TQ2Player::Animate(int elapsed) {
    if (TPlayerPose::Animate(elapsed) && OnAnimationEnd) OnAnimationEnd(this);
}

void TQ2Player::Reacquire() {
    for (TQ2Model* m : {&Body, &Weapon}) {
        m->Reacquire();
        // Reacquire zero-fills the buffers, so the pose must be rebuilt.
        Pose(*m);
    }
    KeepChoiceWithinBody();
}
