// The roster's players, loaded from its entries and stood on a ring of radius 100 around the
// origin, facing its centre, in entry order. TGLForm::LoadRoster (velkor1.cpp) makes its roster
// with it, once the entries are known (roster_file.h, command_line.h); a player dropped on the
// window joins it later (LoadPlayer, then LayOutRing again).
#pragma once

#include "app/roster_file.h"
#include "app/scene.h"
#include "platform/font.h"

#include <memory>
#include <vector>

// The slot of the player of Entry, at the origin facing +x with 4 lives: its body and weapon
// models and skins loaded, its name tag's canvas in Font of Face, its name the entry's skin. An
// entry whose body skin is left to its model (TRosterEntry::Model with no Skin) wears the skin
// ModelSkinFile (player_folder.h) chooses from the model's header, untextured when there is none,
// and is named after that skin, or after the model file for a model alone (alien.md2: "alien"); a
// model alone has no weapon, and one with fewer frames than the stand animation needs is paused on
// its first frame. A player folder that is not there raises "No player folder NAME"
// (player_folder.h), a model or skin that fails to load the loader's exception; nothing stays held
// then. Needs the GL context current (players make textures) and the caches
// (models/shared_caches.h).
TPlayerSlot LoadPlayer(const TRosterEntry& Entry, const std::shared_ptr<platform::TFontFace>& Face,
                       const platform::TFontSpec& Font);

// Stands the players of Ring on the ring in their order: whole degrees 360 / count apart (0
// from 361 players on), the first at +x, each facing the centre, each slot's Index its place.
// Life is left as it is.
void LayOutRing(std::vector<TPlayerSlot>& Ring);

// One player per entry (LoadPlayer), laid out on the ring (LayOutRing), Life 4. A failed load
// raises as LoadPlayer does; the players made so far are freed first.
std::vector<TPlayerSlot> LoadRing(const std::vector<TRosterEntry>& Entries,
                                  const std::shared_ptr<platform::TFontFace>& Face,
                                  const platform::TFontSpec& Font);
