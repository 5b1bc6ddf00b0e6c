/*
 * Turns player arguments into output file names and hands a run its players one by one.
 * PictureName works out a name from the player's path, and TOutputNames::Next makes it distinct
 * from those it has already given. One TOutputNames object must therefore serve a whole run.
 */
#include "bulk.h"

#include "app/roster_file.h"
#include "models/player_folder.h"
#include "platform/ascii.h"
#include "platform/files.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

std::string PictureName(const std::string& Player) {
    const bool lone = IsLoneModelFile(Player);
    const std::string path = lone ? Player : PlayerPath(Player);
    fs::path whole = fs::absolute(path).lexically_normal();
    // A path with a final slash has no file name: players/male/ steps up to players/male here, so
    // the name is still male.
    if (!whole.has_filename()) whole = whole.parent_path();
    std::string name = whole.filename().string();
    if (lone)
        name = whole.parent_path().filename().string() + "-" + whole.stem().string();
    else if (platform::PathKind(path) != platform::TPathKind::Folder)
        name = whole.parent_path().filename().string() + "-" + SkinName(name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') c = '_';
    if (name.size() > MostPictureNameBytes) {
        std::size_t cut = MostPictureNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        name.resize(cut);
    }
    if (name.empty()) return "player";
    if (name[0] == '.') name[0] = '_';
    return name;
}

std::string TOutputNames::Next(const std::string& Player) {
    const std::string base = PictureName(Player);
    std::string name = base;
    // insert reports false for a name already taken, compared in lower case: after Male, the
    // player male becomes male-2 and a third one male-3.
    for (int n = 2; !Taken.insert(platform::AsciiLower(name)).second; ++n)
        name = base + "-" + std::to_string(n);
    return name + Extension;
}

void ForEachListedPlayer(const std::vector<std::string>& Players,
                         const std::function<void(const std::string&)>& One) {
    for (const std::string& player : Players) {
        if (player != "-") {
            One(player);
            continue;
        }
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) One(line);
        }
    }
}
