// TStagedFile: a file written whole before it gets its name, so that no reader ever sees it
// half-written and a failed write destroys nothing.
//
// The bytes go to a temporary file in the destination's folder: an unnamed one (O_TMPFILE)
// where the file system has them, else a hidden, uniquely named one. Publishing a Durable file
// first flushes the bytes to disk (fsync), then gives the file its name in one step, then
// flushes the folder's entry (see TDurability; a Cached file skips both flushes): Link never
// replaces an existing file (it fails when the name is taken), Replace renames over whatever
// regular file is there. So the destination is either as it was or the complete new file; a write
// that fails (a full disk, a file-size limit) leaves it untouched, and the temporary file is
// removed by the destructor. A process killed while writing leaves nothing behind with an unnamed
// temporary file (and at most the hidden named one without).
//
// Only regular files are ever replaced. The destination is looked at (lstat), never opened:
// - nothing of that name: the file takes it by a hard link, which fails rather than replace
//   anything made there meanwhile; its mode is 0666 less the umask;
// - a regular file: Link leaves it and answers false, Replace renames over it, the new file
//   taking the old one's permission bits first (a private file stays private; its set-user and
//   set-group bits and its owner are not carried over);
// - a symbolic link: followed, link after link, to its final target, which is then treated as
//   the destination, so Replace writes through the link and the link stays a link (the new file
//   is staged in the target's folder, copied there when that is another folder, and renamed over
//   the target). A dangling link is refused, and so is a link that the kernel's
//   protected-symlinks rule would not follow: one in a sticky world-writable folder (such as
//   /tmp) owned neither by this process's user nor by the folder's owner;
// - anything else (a device, a FIFO, a socket, a folder) is refused.
// The folder is held open from the constructor on and every step is taken relative to it
// (fstatat, linkat, renameat). What remains is the moment between the look and the rename: a
// process allowed to change that folder's entries can put a non-regular node in place of the
// regular file just looked at, and the rename replaces it. In a sticky folder only the file's
// owner and the folder's owner can do that.
//
// Every failure raises platform::Exception "Unable to write NAME: reason", NAME being the name
// given to the constructor (for messages only); a refused destination gives the reason "not a
// regular file", "a dangling symbolic link" or "a symbolic link of another user in a sticky
// folder", preceded by "PATH: " when NAME is not the path published. Once published, the object
// holds nothing more than the folder. Move-only; one thread at a time.
//
// Many files into one folder (a bulk run): each published with a TFolderSync, which takes over
// the last flush. Every file's bytes are still on disk before it takes its name, so that no name
// ever leads to a partial file after a crash; the folder's entries are flushed once, by the
// batch's Sync, which the caller calls before it reports that the files are written.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Whether a file must outlive a crash of the machine once its writer has returned, chosen by
// whoever writes it from what the file is:
// - Durable: what a person asked for and would lose (a rendered picture, an export, a
//   screenshot, a converted file): its bytes are flushed to disk before it takes its name, and
//   its folder's entry after, two fsync calls (about a millisecond each on a disk);
// - Cached: what is remade on demand from its source (a thumbnail a file manager asked for):
//   left to the page cache, which the kernel writes out in its own time; after a crash it may
//   be missing, empty or the old file, and its maker makes it again. Readers see the same bytes
//   either way.
enum class TDurability { Durable, Cached };

// The folders that a run of Durable files was published into, whose entries are flushed to disk
// once each by Sync rather than once a file. Until then the new names are where a Cached file's
// are (the data they lead to is on disk already): after a crash a name may be missing, never
// leading to a partial file. Each folder is held open (O_PATH) from its first file to Sync, and
// counted once however it was reached (the destination's own folder, a link's target's).
// Not copyable, not movable; files may be published with it from several threads at once (its
// list is locked), each staged file itself from one thread at a time.
class TFolderSync {
public:
    TFolderSync() = default;
    // Syncs what is left (a run cut short by an exception still has its names flushed),
    // failures ignored.
    ~TFolderSync();
    TFolderSync(const TFolderSync&) = delete;
    TFolderSync& operator=(const TFolderSync&) = delete;

    // Flushes each folder published into since the last Sync, one fsync a folder, and forgets
    // them. As for a single file, a failed flush of a folder raises nothing: the files' bytes
    // are on disk already.
    void Sync() noexcept;

private:
    friend class TStagedFile;
    // Takes note of the open folder Folder (duplicated; the caller keeps its own).
    void Add(int Folder);

    struct TFolder {
        dev_t Device;
        ino_t Inode;
        int Descriptor; // O_PATH, closed by Sync
    };
    std::mutex Mutex;
    std::vector<TFolder> Folders;
};

class TStagedFile {
public:
    // Creates the temporary file in Directory (empty: the current folder), to be published
    // as Keep says.
    TStagedFile(const std::string& Directory, const std::string& Name, TDurability Keep);
    ~TStagedFile();
    TStagedFile(TStagedFile&& Other) noexcept;
    TStagedFile& operator=(TStagedFile&&) = delete;
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    void Write(const void* Data, std::size_t Size);
    // Publishes the bytes as Path, a name in the Directory given to the constructor (only its
    // last component is used); false (and nothing changed, the file still unpublished) when
    // Path exists already as a regular file or a link to one.
    bool Link(const std::string& Path);
    // Publishes the bytes as Path (as for Link), replacing the regular file of that name or the
    // final target of the link of that name.
    void Replace(const std::string& Path);
    // Replace when Overwrite is set, else Link.
    bool Publish(const std::string& Path, bool Overwrite);
    // As above for a Durable file of a batch: the bytes flushed before the name as ever, the
    // folder's entry left to Batch.Sync (a Cached file's to the kernel, as above).
    bool Link(const std::string& Path, TFolderSync& Batch);
    void Replace(const std::string& Path, TFolderSync& Batch);
    bool Publish(const std::string& Path, bool Overwrite, TFolderSync& Batch);

private:
    // Stages a file in the open folder Folder, which the object takes over.
    TStagedFile(int Folder, const std::string& Name, TDurability Keep);
    void Create();
    [[noreturn]] void Fail(const std::string& Why) const;
    void Sync();
    // Flushes Folder's entries now, or notes it in Batch (when given) to be flushed later.
    void SyncFolder(TFolderSync* Batch) const;
    bool LinkTo(const std::string& Path, TFolderSync* Batch);
    void ReplaceAt(const std::string& Path, TFolderSync* Batch);
    // Links the file as Leaf of the folder: false when that name is taken.
    bool LinkAs(const std::string& Leaf, TFolderSync* Batch);
    // Gives the staged file the permission bits Mode (those of the file it is to replace).
    void TakeMode(mode_t Mode);
    // Renames the file over Leaf of the open folder Target, the staged file's folder itself.
    void RenameOver(int Target, const std::string& Leaf, TFolderSync* Batch);
    void Discard() noexcept;

    std::string Name;
    TDurability Durability;
    int Folder = -1;           // the destination folder (O_PATH), held to the end
    int Descriptor = -1;       // the staged file, open for reading and writing
    std::string TemporaryName; // the named temporary file in Folder; empty while it is unnamed
};

// The folder part of Path ("" for a bare name), for the staged file's Directory.
std::string FolderOf(const std::string& Path);

} // namespace platform
