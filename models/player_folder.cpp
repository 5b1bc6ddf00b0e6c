#include "models/player_folder.h"

#include "platform/files.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string JoinFileName(const std::string& Folder, const std::string& Leaf) {
    return Folder.empty() || Folder.back() == '/' ? Folder + Leaf : Folder + "/" + Leaf;
}

std::vector<std::string> SkinFiles(const std::string& Folder) {
    std::vector<std::string> skins;
    for (const platform::TFolderEntry& e : platform::ListFolder(Folder)) {
        const std::string leaf = Lower(e.Name);
        if (!e.Folder && EndsWith(leaf, ".pcx") && !EndsWith(leaf, "_i.pcx") &&
            leaf != "weapon.pcx")
            skins.push_back(e.Name);
    }
    std::sort(skins.begin(), skins.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return skins;
}

std::string SkinName(const std::string& SkinFile) {
    return EndsWith(Lower(SkinFile), ".pcx") ? SkinFile.substr(0, SkinFile.size() - 4) : SkinFile;
}
