// The files one player of velkor-tool's drawing commands (render, thumbnail, diff) and of uv is
// drawn from: what the demo's command line makes of a PLAYER word, with a thumbnailer's
// leniencies, so that every command that shows a player chooses its model and skin alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Body and BodySkin (empty: drawn untextured), Weapon and WeaponSkin (both empty: no weapon);
// Lone for a model file on its own (IsLoneModelFile, models/player_folder.h).
struct TPlayerFiles {
    std::string Body, BodySkin, Weapon, WeaponSkin;
    bool Lone = false;
};

// The skin names a model file's header holds (TModelInstance::SkinNames); raises the loader's
// exception. Render asks its model cache, uv the model it has loaded.
using TSkinNamesOf = std::function<std::vector<std::string>(const std::string& ModelFile)>;

// What the demo's command line makes of Player (RosterEntryForPlayer), Skin (when not empty)
// in place of its skin, and two leniencies of a thumbnailer: a folder without weapon.md2 or
// weapon.pcx gives a player without a weapon, and a folder without body skins (no Skin asked
// for) one with the skin its model's header names, or none. A model file on its own
// (IsLoneModelFile) is that model, without a weapon, with Skin of its folder when given, else the
// skin ModelSkinFile gives it (none: drawn untextured). Weapon: "" for the folder's weapon,
// "none" for none, or w_NAME of the folder (any letter case; raises "--weapon w_NAME: no
// FOLDER/w_NAME.md2" when it has none), in the skin its header names (HeaderSkinFile). The
// note on a body skin that is a weapon's or an icon (BodySkinNote) goes to stderr. Raises what
// RosterEntryForPlayer and SkinNamesOf raise.
TPlayerFiles PlayerFiles(const std::string& Player, const std::string& Skin,
                         const std::string& Weapon, const TSkinNamesOf& SkinNamesOf);
