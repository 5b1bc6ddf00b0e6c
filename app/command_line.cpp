/*
 * Scans the arguments from left to right into one TCommandLine, stopping at the first help,
 * version or mistake, so nothing after that is looked at; player names are gathered in order
 * without being checked here.
 */
#include "app/command_line.h"

const char* const CommandLineUsage =
    "usage: velkor [--config FILE] [--compare] [PLAYER ...]\n"
    "  PLAYER is a model folder DIR (its first skin), DIR/SKIN, DIR/tris.md2 (that player),\n"
    "  any other model file (that model alone), or a .pak, .pk3 or .zip archive or a folder\n"
    "  of players (its first player); a folder may lie inside an archive\n"
    "  (e.g. pak0.pak/players/male/grunt); one that cannot be opened is told and left out\n"
    "  --config FILE   read this roster file instead of the usual one\n"
    "  --compare       start with the first two players side by side, in step\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
    TCommandLine line;
    // Returns a copy of the result with whatever was gathered so far still in it, so a caller must
    // look at Action before using the other fields.
    const auto bad = [&line](const std::string& why) {
        line.Action = TCommandLine::TAction::Bad;
        line.Error = why;
        return line;
    };
    bool options = true;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        // An empty argument and a lone "-" count as players, as does "--help" once "--" has been
        // seen.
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
        } else if (a == "--compare") {
            line.Compare = true;
        } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
            // The separate form takes the next argument whatever it looks like: "--config
            // --compare" names a file "--compare". The joined form skips the 9 characters of
            // "--config=". A repeated option replaces the earlier file.
            line.ConfigFile =
                a == "--config" ? (i + 1 < Args.size() ? Args[++i] : "") : a.substr(9);
            if (line.ConfigFile.empty()) return bad("--config needs a file");
        } else {
            return bad("unknown option " + a);
        }
    }
    return line;
}
