/*
 * Works out which files of a player folder are body skins, weapon models, weapon skins and icons,
 * from file names compared without regard to letter case. The listing functions read a folder and
 * sort what they keep; the skin lookups try candidates in order of preference and probe the disk
 * for them; the remaining helpers mostly cut names apart. Nothing is cached, so each call sees the
 * folder as it is then. Folder parts cut from a path keep their trailing slash, which JoinFileName
 * accepts, and an empty folder stands for the current one.
 */
#include "models/player_folder.h"

#include "models/file_formats.h"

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
    // Stops at one character, so the root "/" keeps its name in the message.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    throw platform::Exception("No player folder " + name);
}

namespace {

// Without regard to letter case, then in byte order.
void SortNames(std::vector<std::string>& Names) {
    std::sort(Names.begin(), Names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = platform::AsciiLower(a), lb = platform::AsciiLower(b);
        // The byte comparison breaks ties between names differing only in case: "Blade" comes
        // before "blade", whatever order the folder listing had.
        return la != lb ? la < lb : a < b;
    });
}

bool StartsWithAsciiText(const std::string& S, std::string_view Head) {
    return S.size() >= Head.size() && platform::SameAsciiText(S.substr(0, Head.size()), Head);
}

} // namespace

std::vector<std::string> SkinFiles(const std::string& Folder) {
    std::vector<std::string> skins;
    for (const platform::TFolderEntry& e : platform::ListFolder(Folder)) {
        // A body skin is a .pcx file that is neither an icon (ending in "_i.pcx") nor the weapon's
        // skin.
        if (!e.Folder && platform::EndsWithAsciiText(e.Name, ".pcx") &&
            !platform::EndsWithAsciiText(e.Name, "_i.pcx") &&
            !platform::SameAsciiText(e.Name, WeaponSkinFile))
            skins.push_back(e.Name);
    }
    SortNames(skins);
    return skins;
}

std::vector<std::string> WeaponModelFiles(const std::string& Folder) {
    std::vector<std::string> weapons, visible;
    for (const platform::TFolderEntry& e : platform::ListFolder(Folder)) {
        if (e.Folder) continue;
        if (platform::SameAsciiText(e.Name, WeaponModelFile)) {
            // The file the roster's name means (platform::ResolveFileName): the exact spelling,
            // else the first in sorted order.
            if (weapons.empty())
                weapons.push_back(e.Name);
            else if (e.Name == WeaponModelFile)
                weapons.front() = e.Name;
        } else if (StartsWithAsciiText(e.Name, "w_") &&
                   platform::EndsWithAsciiText(e.Name, ".md2")) {
            visible.push_back(e.Name);
        }
    }
    SortNames(visible);
    // The roster's weapon, if present, stays first and outside the sorting; the "w_" models follow
    // in name order.
    weapons.insert(weapons.end(), visible.begin(), visible.end());
    return weapons;
}

std::string NamedSkinFile(const std::string& Folder, const std::vector<std::string>& SkinNames) {
    for (const std::string& named : SkinNames) {
        // Only the last component counts, after either separator: "players\male/grunt.pcx" gives
        // "grunt.pcx", looked for in Folder. A name ending in a separator leaves nothing and is
        // skipped, since joining it would name the folder itself.
        const std::size_t cut = named.find_last_of("/\\");
        const std::string leaf = cut == std::string::npos ? named : named.substr(cut + 1);
        if (leaf.empty()) continue;
        const std::string file = JoinFileName(Folder, leaf);
        if (platform::PathKind(file) == platform::TPathKind::File) return file;
    }
    return {};
}

std::string HeaderSkinFile(const std::string& Folder, const std::vector<std::string>& SkinNames) {
    const std::string named = NamedSkinFile(Folder, SkinNames);
    // The fallback is returned without checking that it exists, unlike a named skin, so the result
    // is never empty but may not open.
    return named.empty() ? JoinFileName(Folder, WeaponSkinFile) : named;
}

bool IsBodyModelFile(const std::string& ModelFile) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // compared.
    return platform::SameAsciiText(ModelFile.substr(ModelFile.find_last_of('/') + 1),
                                   BodyModelFile);
}

bool IsLoneModelFile(const std::string& Name) {
    // A path that does not exist still passes, so a missing model is reported by whoever opens it;
    // only an existing folder of that name is ruled out.
    return IsModelName(Name) && !IsBodyModelFile(Name) &&
           platform::PathKind(Name) != platform::TPathKind::Folder;
}

bool IsWeaponModelFile(const std::string& ModelFile) {
    const std::string leaf = ModelFile.substr(ModelFile.find_last_of('/') + 1);
    return platform::SameAsciiText(leaf, WeaponModelFile) ||
           (StartsWithAsciiText(leaf, "w_") && platform::EndsWithAsciiText(leaf, ".md2"));
}

std::string ModelSkinFile(const std::string& ModelFile, const std::vector<std::string>& SkinNames) {
    const std::string folder = FolderOfFile(ModelFile);
    // The order of preference: a skin the model names, a picture with the model's own stem, then
    // the weapon skin for a weapon or the first body skin for anything else. Empty means none was
    // found.
    if (std::string named = NamedSkinFile(folder, SkinNames); !named.empty()) return named;
    // folder keeps its slash, so its length is where the leaf starts: "a/w_axe.md2" splits into
    // "a/" and "w_axe.md2", and the skin tried is "a/w_axe.pcx".
    std::string leaf = ModelFile.substr(folder.size());
    if (platform::EndsWithAsciiText(leaf, ".md2")) leaf.resize(leaf.size() - 4);
    const std::string own = JoinFileName(folder, leaf + ".pcx");
    if (platform::PathKind(own) == platform::TPathKind::File) return own;
    // Returns either way, so a weapon is never given a body skin.
    if (IsWeaponModelFile(ModelFile)) {
        const std::string weapon = JoinFileName(folder, WeaponSkinFile);
        return platform::PathKind(weapon) == platform::TPathKind::File ? weapon : std::string();
    }
    // An empty folder is listed as ".", but the result is joined to the empty one, so it stays a
    // bare file name.
    const std::vector<std::string> skins = SkinFiles(folder.empty() ? "." : folder);
    return skins.empty() ? std::string() : JoinFileName(folder, skins.front());
}

std::string FolderOfFile(const std::string& FileName) {
    const std::size_t slash = FileName.rfind('/');
    return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

std::string SkinName(const std::string& SkinFile) {
    return platform::EndsWithAsciiText(SkinFile, ".pcx") ? SkinFile.substr(0, SkinFile.size() - 4)
                                                         : SkinFile;
}

bool IsModelFolder(const std::string& Folder) {
    return platform::PathKind(JoinFileName(Folder, BodyModelFile)) == platform::TPathKind::File;
}

std::vector<std::string> ModelFolders(const std::string& Target) {
    // A target that is itself a model folder is the whole answer; its subfolders are not searched.
    if (IsModelFolder(Target)) return {Target};
    std::vector<std::string> folders;
    for (const platform::TFolderEntry& e : platform::ListFolder(Target)) {
        if (!e.Folder) continue;
        const std::string sub = JoinFileName(Target, e.Name);
        if (IsModelFolder(sub)) {
            folders.push_back(sub);
        } else if (platform::SameAsciiText(e.Name, "players")) {
            // One level deeper, and only for a "players" folder that holds no body model itself.
            for (const platform::TFolderEntry& p : platform::ListFolder(sub))
                if (p.Folder && IsModelFolder(JoinFileName(sub, p.Name)))
                    folders.push_back(JoinFileName(sub, p.Name));
        }
    }
    if (folders.empty())
        throw platform::Exception("Unable to open " + JoinFileName(Target, BodyModelFile));
    return folders;
}

namespace {

// Where the registered picture extension of the last component of Name starts (its dot);
// npos when it has none.
std::size_t PictureExtensionAt(const std::string& Name) {
    const std::size_t dot = Name.find_last_of('.');
    const std::size_t slash = Name.find_last_of('/');
    // A dot before the last slash belongs to a folder: "a.b/grunt" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    // An unregistered ending counts as part of the name, so SkinFileName appends ".pcx" to it
    // rather than taking it for a picture format.
    return platform::IsFileFormatRegistered(Name.substr(dot + 1)) ? dot : std::string::npos;
}

} // namespace

std::string SkinFileName(const std::string& Skin) {
    return PictureExtensionAt(Skin) == std::string::npos ? Skin + ".pcx" : Skin;
}

std::string SkinStem(const std::string& SkinFile) {
    // With no extension the position is npos, and substr then returns the whole name.
    return SkinFile.substr(0, PictureExtensionAt(SkinFile));
}

TSkinRole SkinRoleByName(const std::string& SkinFile) {
    const std::string stem = SkinStem(SkinFile.substr(SkinFile.find_last_of('/') + 1));
    // Stems are compared, so the weapon's skin is recognised in any registered picture format, not
    // just .pcx.
    if (platform::SameAsciiText(stem, SkinName(WeaponSkinFile))) return TSkinRole::Weapon;
    return platform::EndsWithAsciiText(stem, "_i") ? TSkinRole::Icon : TSkinRole::Body;
}
