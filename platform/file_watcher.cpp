#include "platform/file_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// The events that make or end a change (see the header); IN_ONLYDIR refuses a file.
constexpr std::uint32_t WatchedEvents =
    IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;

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
    return true;
}

void TFileWatcher::ReadEvents(TClock::time_point Now) {
    // Big enough for many events at once; each is a header and a name of at most NAME_MAX.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(Descriptor, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return; // EAGAIN: nothing more queued
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_IGNORED) {
                Folders.erase(e->wd); // the folder went
                continue;
            }
            const auto folder = Folders.find(e->wd);
            if (folder == Folders.end() || e->len == 0 || (e->mask & IN_ISDIR)) continue;
            const std::string name = folder->second + "/" + e->name;
            auto pending = Pending.find(name);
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
            if (pending == Pending.end()) {
                pending = Pending.emplace(name, TPending{}).first;
                pending->second.Order = ++Changes;
            }
            pending->second.Last = Now;
            pending->second.Open = (e->mask & IN_MOVED_TO) == 0; // a move is complete at once
        }
    }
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
