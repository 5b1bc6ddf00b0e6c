// The twenty standard animations of a Quake II player model, as a table of data: their names,
// frames, what follows each and how they behave. Data only, with no GL state and no code to link:
// the pose (player_pose.h) plays them, the glTF export (gltf_export.h) writes them out.
#pragma once

#include <array>
#include <cstdint>

// Animation numbers, the rows of Animations below.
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

// What an animation's row says about it, beyond its frames.
enum TAnimationFlags : std::uint8_t {
    afLoops = 1,   // follows itself when it runs out (its Next is itself)
    afMayMove = 2, // the selected player may walk, turn and attack while it runs
    afGesture = 4, // an idle gesture, which stand may start when it starts over (see Animate)
};

// One animation of a player model: frames FirstFrame to LastFrame, one every FrameMilliseconds;
// when it runs out, Next follows it (AnimHalted: the player halts on the last frame shown).
struct TAnimation {
    const char* Name;
    std::uint8_t FirstFrame, LastFrame;
    std::uint8_t Next;
    std::uint8_t Flags; // TAnimationFlags

    constexpr bool Loops() const { return (Flags & afLoops) != 0; }
    constexpr bool MayMove() const { return (Flags & afMayMove) != 0; }
    constexpr bool IsGesture() const { return (Flags & afGesture) != 0; }
    constexpr int FrameCount() const { return LastFrame + 1 - FirstFrame; }
};

// The animation table, one row per animation number: every rule about animations reads it.
// The last row, halted, is no animation: it has no frames (its first frame is the frame count
// of a player model, 198), nothing follows it and nothing may be done in it.
// clang-format off
inline constexpr std::array<TAnimation, AnimHalted + 1> Animations = {{
    // name      first last  next         flags
    {"stand",       0,  39, AnimStand,   afLoops | afMayMove},
    {"run",        40,  45, AnimRun,     afLoops | afMayMove},
    {"attack",     46,  53, AnimStand,   0},
    {"pain1",      54,  57, AnimStand,   0},
    {"pain2",      58,  61, AnimStand,   0},
    {"pain3",      62,  65, AnimStand,   0},
    {"jump",       66,  71, AnimStand,   0},
    {"flip",       72,  83, AnimStand,   afMayMove | afGesture},
    {"salute",     84,  94, AnimStand,   afMayMove | afGesture},
    {"taunt",      95, 111, AnimStand,   afMayMove | afGesture},
    {"wave",      112, 122, AnimStand,   afMayMove | afGesture},
    {"point",     123, 134, AnimStand,   afMayMove | afGesture},
    {"crstand",   135, 153, AnimCrStand, afLoops},
    {"crwalk",    154, 159, AnimCrWalk,  afLoops},
    {"crattack",  160, 168, AnimCrStand, 0},
    {"crpain",    169, 172, AnimCrStand, 0},
    {"crdeath",   173, 177, AnimHalted,  0},
    {"death1",    178, 183, AnimHalted,  0},
    {"death2",    184, 189, AnimHalted,  0},
    {"death3",    190, 197, AnimHalted,  0},
    {"halted",    198, 197, AnimHalted,  0},
}};
// clang-format on
