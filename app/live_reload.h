// Live reload: the files the ring's players are drawn from, loaded again when they change on
// disk, so that whoever edits a skin or a model sees it on the ring as soon as it is saved.
//
// Watch(Roster) watches the folder of every file the players use (body and weapon, models and
// skins; for a file inside an archive, the folder of the archive file) with a
// platform::TFileWatcher; call it again whenever players join. Poll, once a frame, takes the
// files whose change is over (platform/file_watcher.h: written in place and closed, renamed
// over, made new; every file of a watched folder that was removed and is back). Each model or skin
// the caches hold from a changed file (from a changed archive: each one they hold from inside it)
// is loaded again once in its cache (ReloadModel, ReloadTexture), whoever holds it, and every
// player that holds one takes the new one (TQ2Player::Reacquire), the others untouched; nothing
// else is read. A file that no longer loads keeps what was shown (its cache entry and its players
// as they were) and its loader's message, which names the file, goes to Report, once for that
// change. Names are compared without regard to letter case, as the caches compare them.
//
// While nothing changes, Poll costs one read of the watcher that returns at once. Main thread,
// with the GL context current (a reloaded skin makes a texture).
#pragma once

#include "app/scene.h"
#include "platform/file_watcher.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class TLiveReload {
public:
    void Watch(const std::vector<TPlayerSlot>& Roster);
    void Poll(std::vector<TPlayerSlot>& Roster,
              const std::function<void(const std::string& Message)>& Report);

private:
    platform::TFileWatcher Watcher;
    std::set<std::string> Names;   // the files whose folders are watched, as the players name them
    std::set<std::string> Folders; // the folders watched
};
