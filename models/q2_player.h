// TQ2Player: one animated character of the scene: a posed body and weapon (TPlayerPose,
// models/player_pose.h: the twenty standard player animations at one model frame every 180 ms
// blended linearly, random idle gestures at the start of every stand loop), drawn with its
// flat shadow through DrawPlayer (models/player_drawing.h), and a name tag rendered into a
// small texture.
//
// Contract:
// - Owns Body, Weapon, TagBitmap and the tag texture TagTexture, which goes with the player
//   (under the rule of gl/texture.h: only while the context it was made in is current).
// - Use: SetModel/SetSkin on Body and Weapon, the canvas font of TagBitmap, Load (GL context
//   current), SetName; then every frame SetAnimation as needed, Animate(elapsed ms), DrawPlayer
//   and DrawTag (GL context current).
// - The pose and the animation state are TPlayerPose's, under its contract.
// - Hooks are called only when assigned, with the player as their one argument.
// Main thread only. SetAnimation and Animate touch no GL state.
#pragma once

#include "gl/texture.h"
#include "models/player_pose.h"
#include "models/q2_model.h"
#include "platform/bitmap.h"

#include <cstdint>
#include <functional>
#include <string>

class TQ2Player;

using TPlayerEvent = std::function<void(TQ2Player*)>;

class TQ2Player : public TPlayerPose {
public:
    TQ2Player();
    ~TQ2Player() override;

    // Loads both models (their exceptions pass unchanged; a weapon without a model name is no
    // weapon and loads nothing), ends a chosen animation without bringing anything back, starts
    // the stand animation (Start) and generates the tag texture name. Needs a current GL
    // context.
    void Load();
    // TPlayerPose::Animate, then OnAnimationEnd after a step that ran past the end of an
    // animation.
    void Animate(int elapsed);
    // Sets the name and rebuilds the tag texture (nothing when the name is unchanged). A name
    // too wide for the largest texture shows the longest beginning of it that fits; Name itself
    // keeps the whole text. Needs a current GL context.
    void SetName(const std::string& s);
    // Takes what the caches now hold under the models' and skins' names (TQ2Model::Reacquire),
    // after a file of the player's changed and the caches reloaded it, and shows the same moment
    // of the same animation in the new frames: Frame, blended from PrevFrame at FrameTime. The
    // animation, its timing and the name tag are left alone. An exception from the caches
    // leaves a model as it was. Needs a current GL context.
    void Reacquire();
    // The tag quad in the plane y = 0, centred on the origin, 2 TagWidth x 2 TagHeight, facing
    // -y. Sets no colour, blending or texturing state. Nothing when Name is empty.
    void DrawTag() const;

    std::string Name;                  // tag text; empty: no tag
    std::int32_t Index = 0;            // the owner's number; unused here
    platform::TBitmap TagBitmap;       // 24 bits per pixel; the owner sets its canvas font
    TGLTexture TagTexture;             // the tag; made by Load or the first SetName
    float TagU = 0, TagV = 0;          // fractions of the tag texture the tag fills
    float TagWidth = 0, TagHeight = 0; // half extents of the tag quad, world units
    bool Visible = false;              // written by the owner (frustum test); unused here
    float TagAlpha = 0;                // opacity the owner draws the tag at; 0.5 after SetName
    TPlayerEvent OnAnimationEnd;       // after a step that ran past the end of an animation
    TPlayerEvent OnDraw; // at the end of DrawPlayer; binds no texture, sends no coordinate
};
