// The per-frame simulation of the players: movement and turning of the selected player by the
// held controls, collisions and attacks, then every player's animation. TGLForm::UpdateFrame
// (velkor1.cpp) measures the time and runs it once a frame, before the scene is drawn.
//
// Only the selected player (Roster[Current]) moves or attacks; the others only react. Positions
// and headings are single floats, stored after each step; trigonometry and products run in
// double precision. Headings are never reduced modulo 360. Main thread only.
#pragma once

#include "app/scene.h"

#include <cstdint>
#include <vector>

// One step of Elapsed milliseconds (more than 0) with the held controls InputFlags (bits of
// HeldControls, held_controls.h): while its animation lets it move, the selected player walks
// and turns by the controls held alone (any of them starts the run animation, none of them
// ends it), stopped by any other player in reach, who takes a pain animation unless dead; an
// attack asked for starts the attack animation, clears its bit from InputFlags and hits the living
// players in reach (four hits kill). Then every player animates by Elapsed.
void StepPlayers(std::vector<TPlayerSlot>& Roster, int Current, std::uint8_t& InputFlags,
                 std::int32_t Elapsed);
