/*
 * Turns the roster INI file, a command-line argument or a dropped path into TRosterEntry records:
 * a folder prefix ending in "/" and a skin name. ReadRosterFile does this for a whole file, with
 * ModelPathFor settling the prefix. A dropped path goes through RosterEntryForDrop to
 * RosterEntryForPlayer, which first normalises it with PlayerPath. Failures leave as
 * platform::Exception for the caller to report.
 */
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
        // The first "/" splits the value: "male/a/b" becomes the folder "male/" behind the prefix
        // and the skin "a/b".
        const std::size_t slash = value.find('/');
        if (slash == std::string::npos) continue; // also skips an empty value
        roster.Entries.push_back(
            {key, roster.ModelPath + value.substr(0, slash + 1), value.substr(slash + 1)});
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

TRosterEntry RosterEntryForPlayer(const std::string& Player, bool SkinlessFolder) {
    const std::string name = PlayerPath(Player);
    if (platform::PathKind(name) == platform::TPathKind::Folder) {
        const std::vector<std::string> skins = SkinFiles(name);
        if (skins.empty() && !SkinlessFolder) throw platform::Exception("No skin in " + Player);
        return {"", JoinFileName(name, ""), skins.empty() ? "" : SkinName(skins.front())};
    }
    // "male/grunt" is split into the folder "male/" and the skin part "grunt"; a bare name has no
    // folder to look in and is refused.
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) throw platform::Exception("Unable to open " + Player);
    RequirePlayerFolder(name.substr(0, slash + 1));
    return {"", name.substr(0, slash + 1), SkinName(name.substr(slash + 1))};
}

TRosterEntry RosterEntryForDrop(const std::string& File) {
    const platform::TPathKind kind = platform::PathKind(File);
    if (kind == platform::TPathKind::Folder && !IsModelFolder(File))
        return RosterEntryForPlayer(ModelFolders(File).front());
    // Only a regular file is refused here. A path that does not exist falls through to the checks
    // of RosterEntryForPlayer.
    if (kind == platform::TPathKind::File && !IsModelName(File) &&
        !platform::EndsWithAsciiText(File, ".pcx"))
        throw platform::Exception("Unable to add " + File +
                                  ": not a player folder, a model, a .pcx skin or an archive");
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
