// Files: names resolved without regard to letter case, and read-only memory-mapped files.
//
// Model folders come from a file system where names match in any letter case
// (`fulimo/tris.MD2` is asked for as `fulimo/tris.md2`). ResolveFileName finds the file that
// such a name means here: a name that exists as spelled is used as it is; otherwise each path
// component is looked up in its directory, an exact match first, else the first entry (in
// sorted order, so the choice is stable) that matches without regard to ASCII letter case.
// Callers keep the name as passed for their messages.
//
// Archives (see archive.h) are entered as folders: when a component of a name, other than its
// last, is an existing `.pak`, `.pk3` or `.zip` file, the rest of the name is looked up inside
// that archive in the same way (names stored in any letter case match). Only the first archive
// of a name is entered: inside it every component is a stored folder or file name.
//
// TMappedFile owns an open read-only descriptor, a shared advisory lock on it (flock LOCK_SH:
// others may read; a cooperating writer's exclusive lock is refused while it is held) and a
// read-only mapping of the whole file; all three are released by the destructor, in reverse order.
// Files of 4 GiB or more are refused: sizes are 32-bit. Move-only. Any thread, but one object is
// not shared between threads without a lock.
#pragma once

#include "platform/archive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The existing path that Name means when letter case is ignored, or Name unchanged when
// nothing matches (so the caller's open then fails with its own message).
// A name that leads into an archive is returned unchanged (no loose file has it).
std::string ResolveFileName(const std::string& Name);

// Where Name lies: a loose path (Entry empty, InArchive false), or an archive file and the name
// inside it still to be matched there (InArchive true; Entry "" names the archive's root).
struct TFileLocation {
    std::string Path;
    bool InArchive = false;
    std::string Entry;
};
TFileLocation LocateFile(const std::string& Name);

// When Name leads into an archive, reads that entry whole into Out and returns true, or raises
// platform::Exception: "Unable to open " + Name when the entry is missing or is a folder, the
// same followed by ": damaged archive " + the archive's path and the reason when the archive or
// the entry cannot be read, "Empty file " + Name, "File too large " + Name + ": N bytes, ..."
// (more than 256 MiB, judged by the size the archive declares, before anything is read).
// Returns false, touching nothing, for a name that does not lead into an archive.
bool ReadArchivedFile(const std::string& Name, std::vector<std::uint8_t>& Out);

// What Name is, loose or inside an archive. An archive file itself counts as a folder. A name
// inside an archive that cannot be read raises "Unable to open " + Name + ": damaged archive ..."
// as ReadArchivedFile does, so that the reason reaches the person who named it.
enum class TPathKind { Missing, File, Folder };
TPathKind PathKind(const std::string& Name);

// The entries of the folder Name (a loose folder, an archive file, or a folder inside one),
// sorted by name in byte order, without "." and "..". Raises platform::Exception "Unable to
// open " + Name when it is no folder (followed by ": damaged archive ..." as above).
std::vector<TFolderEntry> ListFolder(const std::string& Name);

class TMappedFile {
public:
    // Why opening failed; the caller turns it into its own message.
    // Open: missing, unreadable, not a regular file, or locked by a writer (LOCK_EX).
    // Empty: zero bytes. TooLarge: 4 GiB or more. Map: the size could not be queried.
    // View: the mapping itself failed.
    enum class TError { None, Open, Empty, TooLarge, Map, View };

    TMappedFile() = default;
    ~TMappedFile();
    TMappedFile(TMappedFile&& other) noexcept;
    TMappedFile& operator=(TMappedFile&& other) noexcept;
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // Opens Name (resolved with ResolveFileName) read-only, takes the shared lock, maps it.
    // On failure returns an unopened object and sets Error; nothing stays open.
    static TMappedFile Open(const std::string& Name, TError& Error);

    bool IsOpen() const { return Memory != nullptr; }
    const std::uint8_t* Data() const { return Memory; }
    std::uint32_t Size() const { return Length; }

private:
    void Close() noexcept;

    int Descriptor = -1;
    const std::uint8_t* Memory = nullptr;
    std::uint32_t Length = 0;
};

} // namespace platform
