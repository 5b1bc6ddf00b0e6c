#include "app/roster_file.h"

#include "models/file_formats.h"
#include "models/player_folder.h"
#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/ini.h"

// With IniFile "/etc/v/a.ini", "models/" gives "/etc/v/models/" and an empty Path gives "/etc/v/".
std::string ModelPathFor(const std::string& IniFile, const std::string& Path) {
    if (!Path.empty() && Path[0] == '/') return Path;
    const std::size_t slash = IniFile.rfind('/');
    if (slash == std::string::npos) return Path;
    return IniFile.substr(0, slash + 1) + Path;
}

TRosterFile ReadRosterFile(const std::string& IniFile, bool MayBeAbsent) {
    const platform::TIniFile ini(IniFile);
    if (!ini.Loaded() && (ini.TooLarge() || !MayBeAbsent)) throw platform::Exception(ini.Error());
    TRosterFile roster;
    roster.Fullscreen = ini.ReadString("Options", "Fullscreen", "1") != "0";
    roster.Lighting = ini.ReadString("Options", "Lighting", "0") == "1";
    roster.ModelPath = ModelPathFor(IniFile, ini.ReadString("Options", "Path", ""));
    for (const auto& [key, value] : ini.ReadSectionEntries("Velkor")) {
        const std::size_t slash = value.find('/');
        if (slash == std::string::npos) continue; // also skips an empty value
        roster.Entries.push_back(
            {key, roster.ModelPath + value.substr(0, slash + 1), value.substr(slash + 1), ""});
    }
    for (const std::string& key : ini.RepeatedKeys("Velkor"))
        roster.Warnings.push_back(IniFile + ": the key \"" + key +
                                  "\" is repeated in [Velkor]; each of its lines is a player");
    return roster;
}

std::string PlayerPath(const std::string& Player) {
    std::string name = Player;
    // The size test keeps a lone "/" from shrinking to an empty name.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    // The name alone is not enough: a folder called like a model file must stay a folder.
    if (IsModelName(name) && platform::PathKind(name) == platform::TPathKind::File) {
        // A model file (tris.md2, weapon.md2) stands for its folder.
        const std::size_t slash = name.find_last_of('/');
        name = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    }
    return name;
}

namespace {

// The file of Name's folder that Name means, spelled as the folder stores it: the exact name
// when it is there, else the first entry (in byte order) that matches in any letter case;
// Name unchanged when the folder cannot be listed or holds no such file.
std::string NameOnDisk(const std::string& Name) {
    const std::string folder = FolderOfFile(Name);
    const std::string leaf = Name.substr(folder.size());
    std::vector<platform::TFolderEntry> entries;
    try {
        entries = platform::ListFolder(folder.empty() ? "." : folder);
    } catch (const platform::Exception&) {
        return Name;
    }
    for (const platform::TFolderEntry& e : entries)
        if (!e.Folder && e.Name == leaf) return Name;
    for (const platform::TFolderEntry& e : entries)
        if (!e.Folder && platform::SameAsciiText(e.Name, leaf)) return folder + e.Name;
    return Name;
}

// Raises when Name is, or leads into, an archive stored inside an archive: only the first
// archive of a name is entered (platform/files.h), so such a name can never reach a model.
void RefuseNestedArchive(const std::string& Player, const std::string& Name) {
    if (!platform::LocateFile(Name).InArchive) return;
    for (std::size_t at = Name.find('/');; at = Name.find('/', at + 1)) {
        const std::string head = Name.substr(0, at);
        const platform::TFileLocation where = platform::LocateFile(head);
        if (where.InArchive && !where.Entry.empty() && platform::IsArchiveName(head) &&
            platform::PathKind(head) == platform::TPathKind::File)
            throw platform::Exception("Unable to open " + Player +
                                      ": archives inside archives are not entered");
        if (at == std::string::npos) return;
    }
}

// The first model folder of Target (ModelFolders). A Target that can be listed but holds none
// is told so, rather than that a tris.md2 nobody asked for is missing; inside an archive, with
// the archive stored there that might have held one.
std::string FirstModelFolder(const std::string& Target) {
    try {
        return ModelFolders(Target).front();
    } catch (const platform::Exception&) {
        // A Target that cannot be listed raises its own reason here.
        std::vector<platform::TFolderEntry> entries = platform::ListFolder(Target);
        if (platform::IsArchiveName(Target) || platform::LocateFile(Target).InArchive) {
            const std::string players = JoinFileName(Target, "players");
            if (platform::PathKind(players) == platform::TPathKind::Folder) {
                const std::vector<platform::TFolderEntry> more = platform::ListFolder(players);
                entries.insert(entries.end(), more.begin(), more.end());
            }
            for (const platform::TFolderEntry& e : entries)
                if (!e.Folder && platform::IsArchiveName(e.Name))
                    throw platform::Exception("No player folder in " + Target +
                                              ": archives inside archives are not entered (" +
                                              e.Name + ")");
        }
        throw platform::Exception("No player folder in " + Target);
    }
}

std::string WithoutFolderSlash(const std::string& Folder) {
    std::string name = Folder;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

} // namespace

TRosterEntry RosterEntryForPlayer(const std::string& Player, bool SkinlessFolder) {
    const std::string name = WithoutFolderSlash(Player);
    RefuseNestedArchive(Player, name);
    const platform::TPathKind kind = platform::PathKind(name);
    if (kind == platform::TPathKind::Folder) {
        // A damaged archive is told as such, before any name inside it is looked up.
        if (platform::IsArchiveName(name) && !platform::LocateFile(name).InArchive)
            platform::ListFolder(name);
        if (!IsModelFolder(name))
            return RosterEntryForPlayer(FirstModelFolder(name), SkinlessFolder);
        const std::vector<std::string> skins = SkinFiles(name);
        if (skins.empty() && !SkinlessFolder) throw platform::Exception("No skin in " + Player);
        const std::string folder = JoinFileName(name, "");
        return {"", folder, skins.empty() ? "" : SkinName(skins.front()),
                NameOnDisk(folder + BodyModelFile)};
    }
    const std::string folder = FolderOfFile(name);
    const std::string leaf = name.substr(folder.size());
    const bool modelFolder = IsModelFolder(folder.empty() ? "." : folder);
    if (kind == platform::TPathKind::File) {
        if (IsModelName(leaf)) {
            const std::string model = NameOnDisk(name);
            if (!IsBodyModelFile(model)) return {"", folder, "", model};
            // The folder's player; without body skins, the skin the model's header names.
            const std::vector<std::string> skins = SkinFiles(folder.empty() ? "." : folder);
            return {"", folder, skins.empty() ? "" : SkinName(skins.front()), model};
        }
        if (SkinStem(leaf) == leaf && !platform::EndsWithAsciiText(leaf, ".pcx"))
            throw platform::Exception("Unable to add " + Player +
                                      ": not a player folder, a model, a .pcx skin or an archive");
        if (!modelFolder)
            throw platform::Exception("No player folder " + WithoutFolderSlash(folder));
        return {"", folder, SkinName(leaf), NameOnDisk(folder + BodyModelFile)};
    }
    if (IsModelName(leaf)) throw platform::Exception("Unable to open " + Player);
    if (!folder.empty()) RequirePlayerFolder(folder);
    if (!modelFolder) throw platform::Exception("No player folder " + Player);
    return {"", folder, SkinName(leaf), NameOnDisk(folder + BodyModelFile)};
}

TRosterEntry RosterEntryForDrop(const std::string& File) {
    return RosterEntryForPlayer(File);
}

std::string BodySkinNote(const TRosterEntry& Entry) {
    const std::string skin = Entry.BodySkin();
    switch (SkinRoleByName(skin)) {
    case TSkinRole::Weapon:
        return "note: " + skin + " is the weapon's skin, not a body skin";
    case TSkinRole::Icon:
        return "note: " + skin + " is a skin's icon, not a body skin";
    case TSkinRole::Body:
        break;
    }
    return {};
}
