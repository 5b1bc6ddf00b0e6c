#include "models/player_folder.h"

#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/files.h"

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

bool IsModelFolder(const std::string& Folder) {
    return platform::PathKind(JoinFileName(Folder, BodyModelFile)) == platform::TPathKind::File;
}

std::vector<std::string> ModelFolders(const std::string& Target) {
    if (IsModelFolder(Target)) return {Target};
    std::vector<std::string> folders;
    for (const platform::TFolderEntry& e : platform::ListFolder(Target)) {
        if (!e.Folder) continue;
        const std::string sub = JoinFileName(Target, e.Name);
        if (IsModelFolder(sub)) {
            folders.push_back(sub);
        } else if (platform::SameAsciiText(e.Name, "players")) {
            for (const platform::TFolderEntry& p : platform::ListFolder(sub))
                if (p.Folder && IsModelFolder(JoinFileName(sub, p.Name)))
                    folders.push_back(JoinFileName(sub, p.Name));
        }
    }
    if (folders.empty())
        throw platform::Exception("Unable to open " + JoinFileName(Target, BodyModelFile));
    return folders;
}
