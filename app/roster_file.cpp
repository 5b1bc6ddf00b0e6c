#include "app/roster_file.h"

#include "platform/exceptions.h"
#include "platform/ini.h"

bool ReadFullscreenOption(const std::string& IniFile) {
    return platform::TIniFile(IniFile).ReadString("Options", "Fullscreen", "1") != "0";
}

std::string ModelPathFor(const std::string& IniFile, const std::string& Path) {
    if (!Path.empty() && Path[0] == '/') return Path;
    const std::size_t slash = IniFile.rfind('/');
    if (slash == std::string::npos) return Path;
    return IniFile.substr(0, slash + 1) + Path;
}

TRosterFile ReadRosterFile(const std::string& IniFile) {
    const platform::TIniFile ini(IniFile);
    if (!ini.Loaded()) throw platform::Exception("Unable to open " + IniFile);
    TRosterFile roster;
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
