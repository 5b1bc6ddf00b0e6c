// TFileWatcher: which files of some folders have been written, found without waiting.
//
// Watch(Folder) adds a folder to watch (Linux inotify: the kernel queues what happens to the
// folder's entries; nothing runs meanwhile, so watching costs no CPU while nothing changes).
// Poll() reads what has been queued since, without blocking, and returns the files whose change
// is over: each as Folder (as passed to Watch, without a final '/') + "/" + its name.
//
// What counts as a change of a file, and when it is over:
// - written in place: opened for writing, written (or cut short) and closed; over once closed;
// - moved or renamed into the folder, over an older file of that name or not (an editor's save
//   that writes a temporary file and renames it over the old one, say); over at once;
// - made new (created, then written and closed), over once closed.
// A file written and still held open is taken as over once nothing has happened to it for
// OpenQuietTime. A change is returned once SettleTime has passed since the file's last event, so
// that a burst of writes (a file written, closed, opened again and appended to) is one change;
// a file is returned once per change. Nothing else is a change: a file read, its attributes
// changed, removed, or moved out of the folder, is not returned. A file opened for writing and
// closed without a write is no change either.
//
// Watch returns false, and nothing is watched, when the folder cannot be watched (missing, no
// folder, or the system's limits on watches reached); a folder watched already changes nothing.
// A watched folder that goes (removed, or moved elsewhere) is waited for: the nearest folder
// above it that exists is watched for folders made or moved into it, nothing else, and once a
// folder is back at the watched name it is watched again and each file in it is returned as
// changed (it may hold other files than before: `rm -rf DIR; cp -r COPY DIR`), as for a file
// made new. If the kernel's queue overflows (some sixteen thousand events between two polls),
// the changes it dropped are lost.
//
// Owns one inotify descriptor, opened by the first Watch and closed by the destructor. Not
// copyable. One thread at a time.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class TFileWatcher {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds SettleTime{50};
    static constexpr std::chrono::milliseconds OpenQuietTime{400};

    TFileWatcher() = default;
    ~TFileWatcher();
    TFileWatcher(const TFileWatcher&) = delete;
    TFileWatcher& operator=(const TFileWatcher&) = delete;

    bool Watch(const std::string& Folder);
    // The files whose change is over by Now (see above), in the order their changes began.
    std::vector<std::string> Poll(TClock::time_point Now = TClock::now());

private:
    // A file with a change not yet returned.
    struct TPending {
        TClock::time_point Last; // its last event
        bool Open = false;       // written and not closed since
        long Order = 0;          // when its change began, for the order of Poll's answer
    };
    void ReadEvents(TClock::time_point Now);
    // Watches again each folder of Lost that is back, and the nearest existing folder above
    // each one that is not.
    void WatchLost(TClock::time_point Now);
    // A change of each file in Folder, made at Now.
    void AddFilesOf(const std::string& Folder, TClock::time_point Now);
    void AddPending(const std::string& File, TClock::time_point Now, bool Open);
    int Descriptor = -1;
    std::map<int, std::string> Folders;   // watch descriptor -> folder as passed, no final '/'
    std::set<std::string> Lost;           // folders of Watch gone since, waited for
    std::map<int, std::string> Ancestors; // watch descriptor -> a folder above a lost one
    std::map<std::string, TPending> Pending;
    long Changes = 0;
};

} // namespace platform
