/*
 * Works out per-user and system-wide paths from the environment on each call, keeping nothing
 * between calls. FindRosterFile builds its whole candidate list in order of priority before it
 * tests any of them, and PicturesFolder reads one settings file line by line; both get the user's
 * configuration folder from ConfigHome.
 */
#include "app/config_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// With the error_code overload a path that cannot be examined counts as no file instead of
// throwing, so the search goes on.
bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A relative XDG_CONFIG_HOME is ignored like an unset one. Empty means there is no configuration
// folder at all, and callers skip that step.
std::string ConfigHome() {
    const std::string home = Env("XDG_CONFIG_HOME");
    if (!home.empty() && home[0] == '/') return home;
    return Env("HOME").empty() ? "" : Env("HOME") + "/.config";
}

} // namespace

std::string FindRosterFile(const std::string& Exe, const std::string& DataFromBin) {
    std::vector<fs::path> candidates;
    fs::path beside = Exe;
    beside.replace_extension(".ini");
    candidates.push_back(beside);
    if (const std::string home = ConfigHome(); !home.empty())
        candidates.push_back(fs::path(home) / "velkor" / "velkor.ini");
    std::string dirs = Env("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    // For "/a:/b" the passes start at 0 and 3, then pos becomes 6, past the size of 5, and the
    // loop ends. Empty and relative entries are skipped.
    for (std::size_t pos = 0; pos <= dirs.size();) {
        std::size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = dirs.substr(pos, colon - pos);
        if (!dir.empty() && dir[0] == '/')
            candidates.push_back(fs::path(dir) / "velkor" / "velkor.ini");
        pos = colon + 1;
    }
    if (!DataFromBin.empty())
        candidates.push_back(
            (fs::path(Exe).parent_path() / DataFromBin / "velkor.ini").lexically_normal());
    for (const fs::path& c : candidates)
        if (IsRegularFile(c)) return c.string();
    return beside.string();
}

std::string PicturesFolder() {
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    if (const std::string config = ConfigHome(); !config.empty()) {
        // A missing file needs no test: getline fails at once and the default below is used.
        std::ifstream in(fs::path(config) / "user-dirs.dirs");
        for (std::string line; std::getline(in, line);) {
            const std::string key = "XDG_PICTURES_DIR=";
            if (line.rfind(key, 0) != 0) continue;
            std::string value = line.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // "$HOME" is five characters: with home "/home/u", "$HOME/Shots" becomes
            // "/home/u/Shots". A value that is still not absolute is passed over and the reading
            // continues.
            if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
            if (!value.empty() && value[0] == '/') return value;
        }
    }
    return home + "/Pictures";
}
