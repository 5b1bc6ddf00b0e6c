#include "app/roster.h"

#include "platform/exceptions.h"
#include "platform/ini.h"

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
    roster.ModelPath = ModelPathFor(IniFile, ini.ReadString("Options", "Path", ""));
    for (const auto& [key, value] : ini.ReadSectionEntries("Velkor")) {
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
