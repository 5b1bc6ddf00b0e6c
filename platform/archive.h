// Archives of model files: Quake's PAK and ZIP (also spelled .pk3), read through PhysFS.
//
// An archive is a read-only tree of folders and files. TArchive opens one archive file and
// answers for the names inside it: Find matches a name the way loose files are matched (each
// component exactly if it is stored so, else the first stored name in sorted order that is the
// same without regard to ASCII letter case), List gives a folder's entries, Read copies one file
// whole into memory. Stored names use '/' between components and have no leading '/'; the root
// folder is the empty name.
//
// Lifetime and threads: PhysFS has one search path per process, so one TArchive at a time
// holds it: the constructor waits for any other TArchive of the process to be destroyed, mounts
// the archive alone and the destructor unmounts it. Keep the objects short-lived and never make
// a second one while the first is alive on the same thread (it would wait for ever). Nothing of
// the archive stays open after the destructor; what Read returned is the caller's.
//
// Failures raise EArchive carrying PhysFS's reason (a file that is not an archive of a known
// kind, a directory that points outside the file, an entry cut short); callers put it into
// their own message with the archive's and the entry's names.
#pragma once

#include "platform/exceptions.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class EArchive : public Exception {
public:
    using Exception::Exception;
};

// Whether the last component of Name ends in .pak, .pk3 or .zip, in any letter case.
bool IsArchiveName(const std::string& Name);

struct TFolderEntry {
    std::string Name; // the entry's own name, as stored (no folder part)
    bool Folder = false;
};

class TArchive {
public:
    // Opens the archive file Path (a loose file's path, used as given). Raises EArchive.
    explicit TArchive(const std::string& Path);
    ~TArchive();
    TArchive(const TArchive&) = delete;
    TArchive& operator=(const TArchive&) = delete;

    // The stored name that Name means, or nullopt when nothing matches. Empty components and
    // "." are skipped; ".." matches nothing. "" (or "/") is the root folder.
    std::optional<std::string> Find(const std::string& Name) const;
    // Whether the stored name Stored (from Find) is a folder; the root is one.
    bool IsFolder(const std::string& Stored) const;
    // The entries of the stored folder Stored, sorted by name (byte order).
    std::vector<TFolderEntry> List(const std::string& Stored) const;
    // The size in bytes that the archive gives for the stored file Stored. Raises EArchive.
    std::uint64_t FileSize(const std::string& Stored) const;
    // The whole contents of the stored file Stored. Memory grows with the bytes actually read,
    // so a size field that lies costs nothing. Raises EArchive when the entry cannot be read in
    // full.
    std::vector<std::uint8_t> Read(const std::string& Stored) const;

private:
    std::unique_lock<std::mutex> Lock;
    std::string Mounted;
};

} // namespace platform
