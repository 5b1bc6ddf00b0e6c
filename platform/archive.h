// Archives of model files: Quake's PAK and ZIP (also spelled .pk3).
//
// An archive is a read-only tree of folders and files. TArchive opens one archive file and
// answers for the names inside it: Find matches a name the way loose files are matched (each
// component exactly if it is stored so, else the first stored name in sorted order that is the
// same without regard to ASCII letter case; see name_index.h), List gives a folder's entries,
// Read copies one file whole into memory. Stored names use '/' between components and have no
// leading '/'; the root folder is the empty name. Folders are those that stored names imply;
// a stored name with a ".." component cannot be asked for and is left out.
//
// Opening: the archive file is opened once, by us, without waiting (a FIFO or a device put at
// the path is refused, never waited for), checked to be a regular file on that descriptor, and
// read through that descriptor only. Only PAK and ZIP are entered, by their content whatever
// the file's name: anything else (a 7z archive renamed .pak, whose solid blocks would have to
// be inflated whole to give one small file) is refused as "not a PAK or ZIP archive". A PAK's
// directory is read here; a ZIP archive is read by libzip, whose entries are read in every
// compression method that libzip reads (Debian 12's: stored, deflated and bzip2; an entry of
// another method is refused when it is read, "stored in a way this program cannot read").
// CompressionMethod says which one an entry uses. The directory is read once, into an
// index: Find, IsFolder, List and FileSize then answer from memory in about constant time per
// component, however many entries the archive holds. The descriptor stays open until the
// destructor; what Read returned is the caller's.
//
// Sessions: a reader that opens the same archive many times (a roster of players, one tool
// command) holds a TArchiveSession while it reads; OpenArchive then hands out one TArchive per
// archive file (reopened only when the file at the path has changed), and the last session's
// end closes them all. Without a session OpenArchive opens the archive afresh each time.
//
// Threads: a TArchive may be shared between threads (its reads of a ZIP archive take turns);
// OpenArchive and the sessions may be used from any thread.
//
// Failures raise EArchive with a reason in words ("not a regular file", "not a PAK or ZIP
// archive", "directory past the end of the file", "cut short", "damaged data", ...); callers
// put it into their own message with the archive's and the entry's names.
#pragma once

#include "platform/exceptions.h"
#include "platform/name_index.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct zip; // libzip's archive

namespace platform {

class EArchive : public Exception {
public:
    using Exception::Exception;
};

// ZIP compression methods by their number in the format (APPNOTE 4.4.5).
constexpr std::uint16_t CompressionStored = 0, CompressionDeflated = 8;
// A method's name in words: "stored", "deflated", "bzip2", "xz", ..., or "method N" for one
// without a name here.
std::string CompressionMethodName(std::uint16_t Method);

// Whether the last component of Name ends in .pak, .pk3 or .zip, in any letter case.
bool IsArchiveName(const std::string& Name);

struct TFolderEntry {
    std::string Name; // the entry's own name, as stored (no folder part)
    bool Folder = false;
};

class TArchive {
public:
    // Opens the archive file Path (a loose file's path, used as given) and reads its directory.
    // Raises EArchive.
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
    // The size in bytes that the archive declares for the stored file Stored. Raises EArchive
    // for a name that is no stored file.
    std::uint64_t FileSize(const std::string& Stored) const;
    // How the stored file Stored is compressed, as the archive's directory declares it: a ZIP
    // entry's method number (CompressionStored, CompressionDeflated, 12 bzip2, 14 LZMA, 93
    // Zstandard, 95 xz, ...; see CompressionMethodName); a PAK entry is always stored. Raises
    // EArchive for a name that is no stored file.
    std::uint16_t CompressionMethod(const std::string& Stored) const;
    // The whole contents of the stored file Stored. Memory grows with the bytes actually read,
    // never past the declared size, so a size field that lies costs nothing. Raises EArchive
    // when the entry cannot be read in full.
    std::vector<std::uint8_t> Read(const std::string& Stored) const;

private:
    // A file or a folder. Names live in their folder's index only.
    struct TNode {
        std::uint64_t Size = 0;
        std::uint64_t Where = 0;         // files: a PAK entry's offset, a ZIP entry's index
        std::uint32_t Folder = NoFolder; // folders: their index in Folders
    };
    static constexpr std::uint32_t NoFolder = ~std::uint32_t{0};
    friend std::shared_ptr<const TArchive> OpenArchive(const std::string& Path);
    friend struct TArchiveIndexer;

    // Walks Name's components from the root, each matched in its folder by FindIn (exact, or by
    // the case rule), appending the stored names to *Stored when given. Null when a component
    // matches nothing or is "..", or a file stands where a folder is needed.
    template <class TMatcher>
    const TNode* Walk(const std::string& Name, TMatcher FindIn, std::string* Stored) const;
    // The node of a stored name (exact components only), or null.
    const TNode* Node(const std::string& Stored) const;

    std::string Path;
    int Descriptor = -1;
    std::uint64_t FileBytes = 0;
    std::array<std::uint64_t, 5> Identity{}; // device, inode, size, modification time (s, ns)
    ::zip* Zip = nullptr;                    // ZIP archives only; owns a copy of Descriptor
    mutable std::mutex ZipTurn;              // libzip's reads of one archive take turns
    std::vector<TNode> Nodes;                // [0] is the root
    std::vector<TNameIndex> Folders;         // each folder's entries: name -> node
};

// While at least one session lives, OpenArchive keeps each archive it opened (see above).
class TArchiveSession {
public:
    TArchiveSession();
    ~TArchiveSession();
    TArchiveSession(const TArchiveSession&) = delete;
    TArchiveSession& operator=(const TArchiveSession&) = delete;
};

// The archive file Path, opened (or, within a session, the one already open for the same
// unchanged file). Raises EArchive.
std::shared_ptr<const TArchive> OpenArchive(const std::string& Path);

} // namespace platform
