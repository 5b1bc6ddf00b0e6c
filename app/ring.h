// The roster's players, loaded from its entries and stood on a ring of radius 100 around the
// origin, facing its centre, in entry order. TGLForm::LoadRoster (velkor1.cpp) makes its roster
// with it, once the entries are known (roster_file.h, command_line.h).
#pragma once

#include "app/roster_file.h"
#include "app/scene.h"
#include "platform/font.h"

#include <memory>
#include <vector>

// One player per entry: its body and weapon models and skins loaded, its name tag's canvas in
// Font of Face, its name the entry's skin, its Index its place; on the ring whole degrees
// 360 / count apart (0 from 361 players on), the first at +x, each facing the centre, Life 4.
// A player folder that is not there raises "No player folder NAME" (player_folder.h), a model
// or skin that fails to load the loader's exception; the players made so far are freed first. Needs
// the GL context current (players make textures).
std::vector<TPlayerSlot> LoadRing(const std::vector<TRosterEntry>& Entries,
                                  const std::shared_ptr<platform::TFontFace>& Face,
                                  const platform::TFontSpec& Font);
