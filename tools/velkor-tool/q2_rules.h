// What the game itself expects of a player folder, beyond what the demo needs to load it: the
// warnings of `velkor-tool check --q2`. A folder that breaks one of these rules still loads in
// the demo, but the game leaves the model or a skin out of its player menu, or shows it wrong.
//
// Rules, each checked on what loads (a file that fails to load gives no figure warnings; the
// load check reports it):
// - every body skin SKIN.pcx (or SKIN.EXT) has its menu icon SKIN_i.pcx beside it;
// - weapon.md2 and weapon.pcx exist;
// - the body has 198 frames and the weapon 173 (the player frames without the death frames);
// - no model has more than 2,048 vertices, 4,096 triangles, 512 frames or 32 skin names;
// - every skin (the weapon's too) is an 8-bit, one-plane PCX (a 24-bit PCX, three planes, which
//   the demo reads, is named as such);
// - in a ZIP archive, every file of the folder is stored or deflated (the methods the game
//   reads; the demo reads whatever libzip reads, bzip2 too);
// - the weapon's frames end where one of the body's animations ends (else that animation runs
//   partly without its weapon), and are not more than the body's.
#pragma once

#include <string>
#include <vector>

struct TQ2Warning {
    std::string File; // the file the warning is about, as Folder + its name
    std::string Text;
};

// Folder: a model folder (loose or in an archive); Skins: the body skin files to look at, as
// named in the folder or the roster (with their extension).
std::vector<TQ2Warning> Q2Warnings(const std::string& Folder,
                                   const std::vector<std::string>& Skins);
