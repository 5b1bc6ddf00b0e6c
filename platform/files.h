// Files: names resolved without regard to letter case, and whole files read into read-only memory.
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
// private copy of the whole file in memory, an anonymous mapping made read-only once filled; all
// three are released by the destructor, in reverse order. The file is copied, not mapped: a
// mapping of the file itself faults (SIGBUS) wherever the file is cut short under it, by a writer
// that ignores the lock, and Linux offers no way to prevent that; a copy only has to notice that
// the file ended early while it was read. Files of more than MostFileBytes are refused. Move-only.
// Any thread, but one object is not shared between threads without a lock.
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

// The most bytes a file read whole into memory may have: a loose file (TMappedFile) or an
// archive's entry (ReadArchivedFile). The largest the loaders take is a 4096 x 4096 picture of
// 32-bit pixels, 64 MiB stored plain; a model decodes to at most about three times its file.
// Judged by the size the file system or the archive declares, before anything is read: a sparse
// file or a deflated entry can declare gigabytes from a few kilobytes.
constexpr std::uint64_t MostFileBytes = std::uint64_t{256} << 20;
// "File too large " + Name + ": N bytes, more than the 268435456 a file read into memory may
// have", for a file of N bytes.
Exception FileTooLarge(const std::string& Name, std::uint64_t Bytes);

// When Name leads into an archive, reads that entry whole into Out and returns true, or raises
// platform::Exception: "Unable to open " + Name when the entry is missing or is a folder, the
// same followed by ": damaged archive " + the archive's path and the reason when the archive or
// the entry cannot be read, "Empty file " + Name, FileTooLarge (by the size the archive
// declares, before anything is read).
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
    TMappedFile() = default;
    ~TMappedFile();
    TMappedFile(TMappedFile&& other) noexcept;
    TMappedFile& operator=(TMappedFile&& other) noexcept;
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // Opens Name (resolved with ResolveFileName) read-only, takes the shared lock and the file's
    // size (Size(); Data() stays null until Load). Raises platform::Exception, the fixed text
    // followed by Name as passed: "Unable to open " (missing, unreadable, not a regular file, or
    // locked by a writer, LOCK_EX), "Empty file ", "Can't map file " (the size could not be
    // queried), or FileTooLarge. Nothing stays open after a failure.
    static TMappedFile Open(const std::string& Name);
    // Reads the Size() bytes into read-only memory, Data(). Raises "Can't view file " + Name when
    // that memory cannot be had, "Unable to read " + Name + ": the file is shorter than it was"
    // when the file ends before them (cut short since Open), "Unable to read " + Name + ": " and
    // the system's reason on a read error; the object is then as Open left it. Once only.
    void Load();

    bool IsOpen() const { return Descriptor >= 0; }
    const std::uint8_t* Data() const { return Memory; }
    std::uint32_t Size() const { return Length; }

private:
    void Close() noexcept;

    std::string Name; // as passed, for messages
    int Descriptor = -1;
    const std::uint8_t* Memory = nullptr;
    std::uint32_t Length = 0;
};

} // namespace platform
