// velkor-tool export PLAYER -o OUT.glb|OUT.gltf [--weapon w_NAME | --no-weapon] [--skin SKIN]
//                    [--frame-time MS] [--scale METRES]
// velkor-tool export PLAYER...|- -o DIR/ [the same options]
//
// Writes a player as a glTF 2.0 asset (models/gltf_export.h): its body and weapon as two meshes
// whose every MD2 frame is a morph target, one animation per animation of the player, the skins
// as PNG. PLAYER is what render takes, and the files are chosen as render chooses them: the
// body skin of PLAYER (--skin SKIN of its folder in its place), the folder's weapon.md2 with
// weapon.pcx when both are there (--weapon w_NAME: that weapon of the folder, with the skin its
// header names, else weapon.pcx; --no-weapon: none); a model file on its own (alien.md2) is
// that model alone, in the skin ModelSkinFile gives it, its animations the runs of its frame
// names. --frame-time is the milliseconds between frames (default 100, the game's rate; 1 to
// 10000), --scale the metres a model unit (default 1/32: a player about 1.75 m tall).
//
// OUT.glb holds everything; OUT.gltf is the JSON text, beside it OUT.bin (the buffer) and the
// skins OUT.png (body) and OUT_weapon.png. Into a folder (OUT ending in '/', or several players
// or "-" and OUT an existing folder): one NAME.glb a player, named as render names pictures;
// "-" stands for the players listed on stdin; a player that fails is reported as "FAIL PLAYER:
// message" and the others go on. Each path written is printed on stdout.
//
// Every file is written whole before it gets its name (TStagedFile), replacing a regular file
// of that name; the .gltf last, after its .bin and PNG files. The same input gives the same
// bytes. A bad command line (unknown option or extension, a value out of range, -o into a
// folder that is not there) gives one line naming the argument, writes nothing, and exits 2;
// a player that fails to load gives the loader's message and exit status 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Args: the words after "export".
int ExportCommand(const std::vector<std::string>& Args);

// The value of --scale, for export and import alike: metres a model unit, a number above 0 and
// at most 1000; none for anything else (GltfScaleRange ends the message that names it).
std::optional<float> ParseGltfScale(const std::string& Value);
inline constexpr const char* GltfScaleRange = ": metres a model unit, above 0, at most 1000";
