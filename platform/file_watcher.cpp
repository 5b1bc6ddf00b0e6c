#include "platform/file_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The events that make or end a change (see the header), and a watched folder's own move;
// IN_ONLYDIR refuses a file.
constexpr std::uint32_t WatchedEvents = IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO |
                                        IN_MOVED_FROM | IN_DELETE | IN_MOVE_SELF | IN_ONLYDIR;

// The folder that holds Folder, by its name: "a/b" for "a/b/c", "." for "c", "/" for "/c".
std::string FolderAbove(const std::string& Folder) {
    const std::size_t slash = Folder.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Folder.substr(0, slash);
}

} // namespace

TFileWatcher::~TFileWatcher() {
    if (Descriptor >= 0) ::close(Descriptor);
}

bool TFileWatcher::Watch(const std::string& Folder) {
    if (Descriptor < 0) Descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Descriptor < 0) return false;
    std::string folder = Folder.empty() ? "." : Folder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const int watch = ::inotify_add_watch(Descriptor, folder.c_str(), WatchedEvents);
    if (watch < 0) return false;
    Folders.try_emplace(watch, folder); // the same folder again gives the same descriptor
    Lost.erase(folder);
    return true;
}

void TFileWatcher::AddPending(const std::string& File, TClock::time_point Now, bool Open) {
    auto pending = Pending.find(File);
    if (pending == Pending.end()) {
        pending = Pending.emplace(File, TPending{}).first;
        pending->second.Order = ++Changes;
    }
    pending->second.Last = Now;
    pending->second.Open = Open;
}

void TFileWatcher::AddFilesOf(const std::string& Folder, TClock::time_point Now) {
    DIR* d = ::opendir(Folder.c_str());
    if (!d) return;
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        if (e->d_type == DT_DIR ||
            (e->d_type == DT_UNKNOWN &&
             (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
              S_ISDIR(st.st_mode))))
            continue; // "." and ".." among them
        files.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(files.begin(), files.end()); // a stable order for Poll's answer
    for (const std::string& name : files)
        AddPending(Folder + "/" + name, Now, false);
}

void TFileWatcher::WatchLost(TClock::time_point Now) {
    std::set<int> needed; // the ancestors' descriptors still waited on
    for (auto lost = Lost.begin(); lost != Lost.end();) {
        const std::string folder = *lost;
        bool back = false;
        // A few rounds: a folder on the way made between a failed look and the watch above it
        // sends no event, so it is looked for again.
        for (int round = 0; round < 8 && !back; ++round) {
            const int watch = ::inotify_add_watch(Descriptor, folder.c_str(), WatchedEvents);
            if (watch >= 0) {
                Folders.try_emplace(watch, folder);
                // Its files were made before the watch, unseen: each is a change.
                AddFilesOf(folder, Now);
                back = true;
                break;
            }
            std::string below = folder, above = FolderAbove(folder);
            int ancestor = -1;
            for (;;) {
                ancestor = ::inotify_add_watch(Descriptor, above.c_str(), WatchedEvents);
                if (ancestor >= 0 || above == "/" || above == ".") break;
                below = above;
                above = FolderAbove(above);
            }
            if (ancestor < 0) break; // nothing above can be watched: given up
            Ancestors.try_emplace(ancestor, above);
            needed.insert(ancestor);
            struct stat st;
            if (::stat(below.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break; // waited for
        }
        lost = back ? Lost.erase(lost) : std::next(lost);
    }
    for (auto it = Ancestors.begin(); it != Ancestors.end();) {
        if (needed.count(it->first)) {
            ++it;
            continue;
        }
        if (!Folders.count(it->first)) ::inotify_rm_watch(Descriptor, it->first);
        it = Ancestors.erase(it);
    }
}

void TFileWatcher::ReadEvents(TClock::time_point Now) {
    // Big enough for many events at once; each is a header and a name of at most NAME_MAX.
    alignas(inotify_event) char buffer[16 * 1024];
    bool lookForLost = false;
    for (;;) {
        const ssize_t n = ::read(Descriptor, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break; // EAGAIN: nothing more queued
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const auto folder = Folders.find(e->wd);
            if (e->mask & (IN_IGNORED | IN_MOVE_SELF)) {
                // The folder went (removed, or moved: a watch would follow it elsewhere).
                if (e->mask & IN_MOVE_SELF) ::inotify_rm_watch(Descriptor, e->wd);
                if (folder != Folders.end()) {
                    Lost.insert(folder->second);
                    Folders.erase(folder);
                    lookForLost = true;
                }
                if (Ancestors.erase(e->wd) > 0) lookForLost = true; // another one above
                continue;
            }
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) &&
                Ancestors.count(e->wd))
                lookForLost = true; // perhaps a lost folder, or one on the way to it
            if (folder == Folders.end() || e->len == 0 || (e->mask & IN_ISDIR)) continue;
            const std::string name = folder->second + "/" + e->name;
            const auto pending = Pending.find(name);
            if (e->mask & (IN_MOVED_FROM | IN_DELETE)) {
                // Gone: a temporary file renamed over another, say. Nothing to report of it.
                if (pending != Pending.end()) Pending.erase(pending);
                continue;
            }
            if (e->mask & IN_CLOSE_WRITE) {
                // Closed after a write (or a creation) of this change; a close without one is
                // no change.
                if (pending != Pending.end()) pending->second = {Now, false, pending->second.Order};
                continue;
            }
            AddPending(name, Now, (e->mask & IN_MOVED_TO) == 0); // a move is complete at once
        }
    }
    if (lookForLost) WatchLost(Now);
}

std::vector<std::string> TFileWatcher::Poll(TClock::time_point Now) {
    if (Descriptor < 0) return {};
    ReadEvents(Now);
    std::vector<std::pair<long, std::string>> over;
    for (auto it = Pending.begin(); it != Pending.end();) {
        const TPending& p = it->second;
        if (Now - p.Last >= (p.Open ? OpenQuietTime : SettleTime)) {
            over.emplace_back(p.Order, it->first);
            it = Pending.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(over.begin(), over.end());
    std::vector<std::string> files;
    files.reserve(over.size());
    for (auto& [order, name] : over)
        files.push_back(std::move(name));
    return files;
}

} // namespace platform
