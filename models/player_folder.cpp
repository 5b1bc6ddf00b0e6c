#include "models/player_folder.h"

#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/picture.h"

#include <algorithm>

std::string JoinFileName(const std::string& Folder, const std::string& Leaf) {
    return Folder.empty() || Folder.back() == '/' ? Folder + Leaf : Folder + "/" + Leaf;
}

void RequirePlayerFolder(const std::string& Folder) {
    if (platform::PathKind(Folder) == platform::TPathKind::Folder) return;
    std::string name = Folder;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    throw platform::Exception("No player folder " + name);
}

std::vector<std::string> SkinFiles(const std::string& Folder) {
    std::vector<std::string> skins;
    for (const platform::TFolderEntry& e : platform::ListFolder(Folder)) {
        if (!e.Folder && platform::EndsWithAsciiText(e.Name, ".pcx") &&
            !platform::EndsWithAsciiText(e.Name, "_i.pcx") &&
            !platform::SameAsciiText(e.Name, WeaponSkinFile))
            skins.push_back(e.Name);
    }
    std::sort(skins.begin(), skins.end(), [](const std::string& a, const std::string& b) {
        const std::string la = platform::AsciiLower(a), lb = platform::AsciiLower(b);
        return la != lb ? la < lb : a < b;
    });
    return skins;
}

std::string SkinName(const std::string& SkinFile) {
    return platform::EndsWithAsciiText(SkinFile, ".pcx") ? SkinFile.substr(0, SkinFile.size() - 4)
                                                         : SkinFile;
}

namespace {

// Where the registered picture extension of the last component of Name starts (its dot);
// npos when it has none.
std::size_t PictureExtensionAt(const std::string& Name) {
    const std::size_t dot = Name.find_last_of('.');
    const std::size_t slash = Name.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return platform::IsFileFormatRegistered(Name.substr(dot + 1)) ? dot : std::string::npos;
}

} // namespace

std::string SkinFileName(const std::string& Skin) {
    return PictureExtensionAt(Skin) == std::string::npos ? Skin + ".pcx" : Skin;
}

std::string SkinStem(const std::string& SkinFile) {
    return SkinFile.substr(0, PictureExtensionAt(SkinFile));
}

TSkinRole SkinRoleByName(const std::string& SkinFile) {
    const std::string stem = SkinStem(SkinFile.substr(SkinFile.find_last_of('/') + 1));
    if (platform::SameAsciiText(stem, SkinName(WeaponSkinFile))) return TSkinRole::Weapon;
    return platform::EndsWithAsciiText(stem, "_i") ? TSkinRole::Icon : TSkinRole::Body;
}
