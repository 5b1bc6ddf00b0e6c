#include "app/live_reload.h"

#include "models/md2.h"
#include "models/q2_player.h"
#include "platform/archive.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "resources/gl_textures.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

// The file on disk that Name is read from (the archive file for a name inside one), absolute
// and without "." or doubled slashes, so that it compares with what the watcher returns.
std::string DiskFileOf(const std::string& Name) {
    std::error_code ec; // no current folder: the path as it is
    const std::filesystem::path path = platform::LocateFile(Name).Path;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

// The four files of a player.
std::vector<std::string> FilesOf(const TQ2Player& Player) {
    return {Player.Body.ModelName, Player.Body.SkinName, Player.Weapon.ModelName,
            Player.Weapon.SkinName};
}

bool AnyIs(const std::vector<std::string>& Names, const std::string& Name) {
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& n) { return platform::SameAsciiText(n, Name); });
}

} // namespace

void TLiveReload::Watch(const std::vector<TPlayerSlot>& Roster) {
    for (const TPlayerSlot& slot : Roster)
        for (const std::string& name : FilesOf(*slot.Player)) {
            // A player without a weapon or a skin has empty names: no file, so no folder to watch.
            if (name.empty() || !Names.insert(name).second) continue;
            const std::string folder = std::filesystem::path(DiskFileOf(name)).parent_path();
            if (Folders.insert(folder).second) Watcher.Watch(folder);
        }
}

void TLiveReload::Poll(std::vector<TPlayerSlot>& Roster,
                       const std::function<void(const std::string& Message)>& Report) {
    const std::vector<std::string> changed = Watcher.Poll();
    if (changed.empty()) return;
    // Each archive changed is opened and its directory read once for all its files.
    const platform::TArchiveSession archives;

    std::vector<std::string> reloaded;
    const auto reload = [&](const TManager& Cache, const auto& ReloadOne) {
        std::vector<std::string> names;
        for (const auto& pair : Cache.List)
            if (AnyIs(changed, DiskFileOf(pair.first))) names.push_back(pair.first);
        for (const std::string& name : names) {
            try {
                if (ReloadOne(name)) reloaded.push_back(name);
            } catch (const std::exception& e) {
                Report(e.what());
            }
        }
    };
    reload(*ModelManager, [](const std::string& n) { return ModelManager->ReloadModel(n); });
    reload(*TextureManager, [](const std::string& n) { return TextureManager->ReloadTexture(n); });
    if (reloaded.empty()) return;

    for (TPlayerSlot& slot : Roster) {
        const std::vector<std::string> files = FilesOf(*slot.Player);
        if (std::none_of(files.begin(), files.end(),
                         [&](const std::string& f) { return AnyIs(reloaded, f); }))
            continue;
        try {
            slot.Player->Reacquire();
        } catch (const std::exception& e) {
            Report(e.what());
        }
    }
}
