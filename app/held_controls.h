// The held controls: keys that act on the selected player for as long as they are down.
//
// Each control is one row of HeldControls below, under the name the rest of the program uses:
// its bit in TGLForm::InputFlags, the key that holds it and what it drives. Key down sets the
// bit and key up clears it (velkor1.cpp, which reads only this table); the frame update asks for
// controls by name and by kind (frame_update.cpp), never by bit. The flags belong to the window,
// not to a player: a change of selection keeps them.
#pragma once

#include "platform/key_codes.h"

#include <cstdint>

// What a held control drives.
enum class TControlKind : std::uint8_t {
    Walk,   // walks the selected player on its heading; with its opposite held too, nothing
    Turn,   // turns it; likewise
    Action, // asks for one action, carried out (and cleared) when the player may act
};

struct THeldControl {
    std::uint8_t Flag; // its bit in InputFlags
    std::uint16_t Key; // the virtual-key code that holds it
    TControlKind Kind;

    // The bit, so that controls combine and compare as InputFlags values.
    constexpr operator std::uint8_t() const { return Flag; }
};

// The controls, one row each.
inline constexpr THeldControl ifForward{1, platform::VK_UP, TControlKind::Walk};
inline constexpr THeldControl ifBack{2, platform::VK_DOWN, TControlKind::Walk};
inline constexpr THeldControl ifTurnLeft{4, platform::VK_LEFT, TControlKind::Turn};
inline constexpr THeldControl ifTurnRight{8, platform::VK_RIGHT, TControlKind::Turn};
inline constexpr THeldControl ifAttack{16, platform::VK_SPACE, TControlKind::Action};
inline constexpr THeldControl HeldControls[] = {ifForward, ifBack, ifTurnLeft, ifTurnRight,
                                                ifAttack};

// The kinds of control that move the selected player: while one of them is held, a run goes
// on. A kind not listed here is not movement.
inline constexpr TControlKind MovementKinds[] = {TControlKind::Walk, TControlKind::Turn};

constexpr bool IsMovement(TControlKind Kind) {
    for (const TControlKind k : MovementKinds)
        if (k == Kind) return true;
    return false;
}

// The bits of every control of a movement kind: none of them held stops a run.
inline constexpr std::uint8_t MovementControls = [] {
    std::uint8_t mask = 0;
    for (const THeldControl& c : HeldControls)
        if (IsMovement(c.Kind)) mask |= c.Flag;
    return mask;
}();

// The bit of the control that Key holds, or 0.
constexpr std::uint8_t ControlFlagOfKey(std::uint16_t Key) {
    for (const THeldControl& c : HeldControls)
        if (c.Key == Key) return c.Flag;
    return 0;
}

// Whether Control is held in Flags.
constexpr bool Held(std::uint8_t Flags, THeldControl Control) {
    return (Flags & Control.Flag) != 0;
}
// Whether Control is held and its Opposite is not.
constexpr bool HeldAlone(std::uint8_t Flags, THeldControl Control, THeldControl Opposite) {
    return Held(Flags, Control) && !Held(Flags, Opposite);
}

// Each control one bit of its own, each key one control.
static_assert([] {
    std::uint8_t seen = 0;
    for (const THeldControl& c : HeldControls) {
        if (c.Flag == 0 || (c.Flag & (c.Flag - 1)) != 0 || (seen & c.Flag) != 0) return false;
        if (ControlFlagOfKey(c.Key) != c.Flag) return false;
        seen |= c.Flag;
    }
    return true;
}());
