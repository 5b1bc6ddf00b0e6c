// The bulk forms of velkor-tool (render, export): each player of a list, one output file each
// in a folder, named after the player.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The longest picture name before ".png", in bytes (a file name may have 255).
inline constexpr std::size_t MostPictureNameBytes = 200;

// The name, without ".png", of Player's picture in a folder: its model folder's name (after "."
// and ".." are resolved against the current folder), then "-" and the skin's name without
// ".pcx" when Player names a skin: players/male/grunt and pak0.pak/players/male/grunt.pcx give
// male-grunt, players/male and players/male/tris.md2 give male, a model on its own its folder's
// name and its own without extension (players/male/w_bfg.md2: male-w_bfg). Control characters
// become '_', and so does a leading '.'; cut to MostPictureNameBytes at a character's start;
// "player" when nothing is left. The folder form makes repeated names distinct with "-2", "-3", ...
std::string PictureName(const std::string& Player);

// The names of the outputs of one run into a folder, each new one distinct from those before in
// any letter case: PictureName's, then with "-2", "-3", ... before the extension when taken.
class TOutputNames {
public:
    // Ext: the extension of every name, with its dot (".png", ".glb").
    explicit TOutputNames(std::string Ext) : Extension(std::move(Ext)) {}

    // The next output's file name (without a folder) for Player.
    std::string Next(const std::string& Player);

private:
    std::string Extension;
    std::set<std::string> Taken; // in lower case, without the extension
};

// Calls One for each of Players in order, and for "-" for each non-empty line of stdin (a final
// carriage return dropped) in its place.
void ForEachListedPlayer(const std::vector<std::string>& Players,
                         const std::function<void(const std::string&)>& One);
