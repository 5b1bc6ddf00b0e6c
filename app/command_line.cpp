/*
 * Turns the program's arguments into a request, and a player argument into a roster entry.
 * ParseCommandLine works on the strings alone and touches no file, while RosterEntryForPlayer asks
 * the file system what its argument names and throws platform::Exception when no folder or skin
 * fits. They share no state.
 */
#include "app/command_line.h"

#include "models/file_formats.h"
#include "models/player_folder.h"
#include "platform/exceptions.h"
#include "platform/files.h"

#include <cctype>

const char* const CommandLineUsage =
    "usage: velkor [--config FILE] [PLAYER ...]\n"
    "  PLAYER is a model folder DIR (its first skin) or DIR/SKIN; a folder may lie inside\n"
    "  a .pak, .pk3 or .zip archive (e.g. pak0.pak/players/male/grunt)\n"
    "  --config FILE   read this roster file instead of the usual one\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
    TCommandLine line;
    // Players and ConfigFile keep what was gathered before the bad argument, so Action has to be
    // tested first.
    const auto bad = [&line](const std::string& why) {
        line.Action = TCommandLine::TAction::Bad;
        line.Error = why;
        return line;
    };
    bool options = true;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        // The empty test comes before a[0] is read; an empty argument or a lone "-" counts as a
        // player.
        if (!options || a.empty() || a[0] != '-' || a == "-") {
            line.Players.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--help" || a == "-h") {
            line.Action = TCommandLine::TAction::Help;
            return line;
        } else if (a == "--version") {
            line.Action = TCommandLine::TAction::Version;
            return line;
        } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
            // The next argument is taken even when it starts with '-'. "--config=" has nine
            // characters, so "--config=my.ini" gives "my.ini"; a repeated option replaces the
            // earlier file.
            line.ConfigFile =
                a == "--config" ? (i + 1 < Args.size() ? Args[++i] : "") : a.substr(9);
            if (line.ConfigFile.empty()) return bad("--config needs a file");
        } else {
            return bad("unknown option " + a);
        }
    }
    return line;
}

TRosterEntry RosterEntryForPlayer(const std::string& Player) {
    std::string name = Player;
    // Stops at one character so that "/" stays the root folder.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (IsModelName(name) && platform::PathKind(name) == platform::TPathKind::File) {
        // A model file (tris.md2, weapon.md2) stands for its folder.
        const std::size_t slash = name.find_last_of('/');
        // The slash is kept: "/tris.md2" gives "/", not an empty name.
        name = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    }
    if (platform::PathKind(name) == platform::TPathKind::Folder) {
        const std::vector<std::string> skins = SkinFiles(name);
        if (skins.empty()) throw platform::Exception("No skin in " + Player);
        return {"", JoinFileName(name, ""), SkinName(skins.front())};
    }
    const std::size_t slash = name.find_last_of('/');
    // Only the folder part is checked here; whether the skin itself exists is not tested.
    if (slash == std::string::npos ||
        platform::PathKind(name.substr(0, slash + 1)) != platform::TPathKind::Folder)
        throw platform::Exception("Unable to open " + Player);
    return {"", name.substr(0, slash + 1), SkinName(name.substr(slash + 1))};
}
