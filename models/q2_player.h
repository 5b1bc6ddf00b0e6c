// TQ2Player: one animated character of the scene: a body and a weapon model driven with the same
// frame numbers, the twenty standard player animations at one model frame every 180 ms blended
// linearly, random idle gestures at the start of every stand loop, a flat shadow, and a name tag
// rendered into a small texture.
//
// Contract:
// - Owns Body, Weapon, TagBitmap and the GL texture name TagTexture. The tag texture is deleted
//   by the destructor when a GL context is current then; otherwise it goes with its context.
// - Use: SetModel/SetSkin on Body and Weapon, the canvas font of TagBitmap, Load (GL context
//   current), SetName; then every frame SetAnimation as needed, Animate(elapsed ms), Draw and
//   DrawTag (GL context current).
// - After Animate or SetAnimation, buffer BufferIndex of both models holds Frame (for a model
//   with that many frames), the other buffer the frame aimed at before the last step, and the
//   drawn pose is their blend at FrameTime / 180.
// - Hooks are called only when assigned, with the player as their one argument.
// - Animation numbers: 0 stand, 1 run, 2 attack, 3 pain1, 4 pain2, 5 pain3, 6 jump, 7 flip,
//   8 salute, 9 taunt, 10 wave, 11 point, 12 crstand, 13 crwalk, 14 crattack, 15 crpain,
//   16 crdeath, 17 death1, 18 death2, 19 death3, 20 halted (nothing runs).
// Main thread only. SetAnimation and Animate touch no GL state.
#pragma once

#include "models/q2_model.h"
#include "platform/bitmap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TQ2Player;

using TPlayerEvent = std::function<void(TQ2Player*)>;

enum : std::uint8_t {
    AnimStand = 0,
    AnimRun,
    AnimAttack,
    AnimPain1,
    AnimPain2,
    AnimPain3,
    AnimJump,
    AnimFlip,
    AnimSalute,
    AnimTaunt,
    AnimWave,
    AnimPoint,
    AnimCrStand,
    AnimCrWalk,
    AnimCrAttack,
    AnimCrPain,
    AnimCrDeath,
    AnimDeath1,
    AnimDeath2,
    AnimDeath3,
    AnimHalted
};

// First frame of each animation; entry 20 is the frame count of a player model (198), so
// animation i runs from AnimFrames[i] to AnimFrames[i + 1] - 1.
inline constexpr std::array<std::uint8_t, 21> AnimFrames = {
    0, 40, 46, 54, 58, 62, 66, 72, 84, 95, 112, 123, 135, 154, 160, 169, 173, 178, 184, 190, 198};
// The animation that follows each one when it runs out.
inline constexpr std::array<std::uint8_t, 21> NextAnimation = {
    0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 13, 12, 12, 20, 20, 20, 20, 20};
// The animations' names, by number.
inline constexpr std::array<const char*, 20> AnimationNames = {
    "stand",    "run",    "attack",  "pain1",  "pain2",  "pain3",   "jump",
    "flip",     "salute", "taunt",   "wave",   "point",  "crstand", "crwalk",
    "crattack", "crpain", "crdeath", "death1", "death2", "death3"};
// Milliseconds per model frame.
inline constexpr int FrameMilliseconds = 180;
// Column-major: keeps x and y, puts every vertex on z = -24 of model space, w stays 1.
inline constexpr float ShadowMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -24, 1};

class TQ2Player {
public:
    TQ2Player();
    virtual ~TQ2Player();
    TQ2Player(const TQ2Player&) = delete;
    TQ2Player& operator=(const TQ2Player&) = delete;

    // Loads both models (their exceptions pass unchanged), starts the stand animation and
    // generates the tag texture name. Needs a current GL context.
    void Load();
    // Starts animation a (0..19) at its first frame, keeping FrameTime, PrevFrame and
    // BufferIndex: the rest of the current step blends on to the new first frame. The running
    // animation is not restarted; values of 20 and above are ignored.
    void SetAnimation(std::uint8_t a);
    // Advances by elapsed milliseconds (nothing for elapsed <= 0 or while halted).
    void Animate(int elapsed);
    // Shows model frame `frame` exactly and keeps it: Frame := frame, both buffers of both
    // models hold it and the blend is at 0 (FrameTime 0). The animation number is left alone.
    // For still pictures; touches no GL state.
    void HoldFrame(int frame);
    // Sets the name and rebuilds the tag texture (nothing when the name is unchanged). A name
    // too wide for the largest texture shows the longest beginning of it that fits; Name itself
    // keeps the whole text. Needs a current GL context.
    void SetName(const std::string& s);
    // Shadow pass (under ShadowMatrix), textured pass, then OnDraw.
    void Draw();
    // The tag quad in the plane y = 0, centred on the origin, 2 TagWidth x 2 TagHeight, facing
    // -y. Sets no colour, blending or texturing state. Nothing when Name is empty.
    void DrawTag() const;

    TQ2Model Body;
    TQ2Model Weapon;
    std::int32_t FrameTime = 0;        // ms since the last frame step, 0..179
    std::uint8_t Animation = 0;        // 0..19, or 20 halted
    std::int32_t PrevFrame = 0;        // Frame before the last step
    std::int32_t Frame = 0;            // the frame blended towards, 0..197
    std::int32_t EndFrame = 0;         // last frame of the running animation
    std::int32_t BufferIndex = 0;      // the buffer of both models holding Frame
    std::string Name;                  // tag text; empty: no tag
    std::int32_t Index = 0;            // the owner's number; unused here
    platform::TBitmap TagBitmap;       // 24 bits per pixel; the owner sets its canvas font
    std::uint32_t TagTexture = 0;      // GL texture name of the tag
    float TagU = 0, TagV = 0;          // fractions of the tag texture the tag fills
    float TagWidth = 0, TagHeight = 0; // half extents of the tag quad, world units
    bool Visible = false;              // written by the owner (frustum test); unused here
    float TagAlpha = 0;                // opacity the owner draws the tag at; 0.5 after SetName
    TPlayerEvent OnAnimationEnd;       // after a step that ran past the end of an animation
    TPlayerEvent OnDraw;               // at the end of Draw

private:
    // Animation a from its first frame, blended from the frame the step aimed at before.
    void StartAnimation(std::uint8_t a);
};
