/*
 * Turns a name spelled in any letter case into an existing path, or into an archive plus the name
 * still to be matched inside it, and reads, classifies or lists what lies there. LocateFile does
 * the walk, and the other name functions branch on its InArchive flag; their archive branches turn
 * EArchive into an Exception naming both the request and the archive. Loose files go through
 * TMappedFile: Open resolves, locks and measures, Load then copies the bytes, and Close releases
 * everything.
 */
#include "platform/files.h"

#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/name_index.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// lstat does not follow links, so a link whose target is gone still counts as existing: its name
// is kept as spelled and no other entry is tried.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of Dir that Component means (see name_index.h); empty when none does. A name that
// exists as spelled is taken without reading the folder.
std::string MatchInDirectory(const std::string& dir, const std::string& component) {
    // dir is empty or ends in '/', so plain joining gives the path.
    if (Exists((dir.empty() ? std::string() : dir) + component)) return component;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    // A folder that cannot be read counts as one without a match.
    if (!d) return {};
    TNameIndex names;
    while (const dirent* e = ::readdir(d))
        names.Add(e->d_name, 0);
    ::closedir(d);
    names.Seal();
    const TNameIndex::TMatch match = names.Find(component);
    return match ? match.Entry->Name : std::string();
}

bool IsArchiveFile(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to an archive file is entered too. A folder named like an
    // archive fails S_ISREG and stays an ordinary component.
    return IsArchiveName(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Exception DamagedArchive(const std::string& name, const std::string& archive, const EArchive& e) {
    return Exception("Unable to open " + name + ": damaged archive " + archive + " (" + e.what() +
                     ")");
}

} // namespace

Exception FileTooLarge(const std::string& Name, std::uint64_t Bytes) {
    return Exception("File too large " + Name + ": " + std::to_string(Bytes) +
                     " bytes, more than the " + std::to_string(MostFileBytes) +
                     " a file read into memory may have");
}

TFileLocation LocateFile(const std::string& Name) {
    // An archive file named by itself leaves here with InArchive false, which is why PathKind and
    // ListFolder test IsArchiveFile again.
    if (Name.empty() || Exists(Name)) return {Name, false, {}};

    // Walk the components; `resolved` always ends in '/' (or is empty for a relative start).
    std::string resolved;
    std::size_t pos = 0;
    if (Name[0] == '/') {
        resolved.push_back('/');
        pos = 1;
    }
    // The <= lets a final '/' yield one last, empty component, so "A/" becomes "a/" where the
    // folder is a. The loop ends by a return or by the break at the last component.
    while (pos <= Name.size()) {
        std::size_t slash = Name.find('/', pos);
        if (slash == std::string::npos) slash = Name.size();
        const std::string component = Name.substr(pos, slash - pos);
        const bool last = slash == Name.size();
        if (component.empty() || component == "." || component == "..") {
            // Kept as written: empty components (doubled slashes) and dot entries.
            resolved += component;
        } else {
            const std::string match = MatchInDirectory(resolved, component);
            // One component without a match gives back the whole name as passed, never a half
            // resolved path.
            if (match.empty()) return {Name, false, {}};
            resolved += match;
            // With pak0.pak on disk, "PAK0.pak/Models/a.md2" stops at the first component with
            // Path "pak0.pak" and Entry "Models/a.md2", its spelling untouched for the archive's
            // own Find. "PAK0.pak/" gives an empty Entry.
            if (!last && IsArchiveFile(resolved)) return {resolved, true, Name.substr(slash + 1)};
        }
        if (last) break;
        resolved += '/';
        pos = slash + 1;
    }
    return {resolved, false, {}};
}

std::string ResolveFileName(const std::string& Name) {
    const TFileLocation where = LocateFile(Name);
    return where.InArchive ? Name : where.Path;
}

bool ReadArchivedFile(const std::string& Name, std::vector<std::uint8_t>& Out) {
    const TFileLocation where = LocateFile(Name);
    if (!where.InArchive) return false;
    try {
        const std::shared_ptr<const TArchive> archive = OpenArchive(where.Path);
        const std::optional<std::string> stored = archive->Find(where.Entry);
        // A plain Exception thrown inside this block is no EArchive, so it passes the handler
        // below with its message unchanged.
        if (!stored || archive->IsFolder(*stored)) throw Exception("Unable to open " + Name);
        const std::uint64_t size = archive->FileSize(*stored);
        if (size == 0) throw Exception("Empty file " + Name);
        if (size > MostFileBytes) throw FileTooLarge(Name, size);
        // Out is assigned only here, so a failure at any earlier step leaves the caller's bytes as
        // they were.
        Out = archive->Read(*stored);
    } catch (const EArchive& e) {
        throw DamagedArchive(Name, where.Path, e);
    }
    return true;
}

TPathKind PathKind(const std::string& Name) {
    const TFileLocation where = LocateFile(Name);
    if (!where.InArchive) {
        struct stat st;
        if (::stat(where.Path.c_str(), &st) != 0) return TPathKind::Missing;
        if (S_ISDIR(st.st_mode) || IsArchiveFile(where.Path)) return TPathKind::Folder;
        // What is neither a folder nor a regular file, such as a FIFO or a device, is reported as
        // Missing.
        return S_ISREG(st.st_mode) ? TPathKind::File : TPathKind::Missing;
    }
    try {
        const std::shared_ptr<const TArchive> archive = OpenArchive(where.Path);
        const std::optional<std::string> stored = archive->Find(where.Entry);
        if (!stored) return TPathKind::Missing;
        return archive->IsFolder(*stored) ? TPathKind::Folder : TPathKind::File;
    } catch (const EArchive& e) {
        throw DamagedArchive(Name, where.Path, e);
    }
}

std::vector<TFolderEntry> ListFolder(const std::string& Name) {
    const TFileLocation where = LocateFile(Name);
    // For an archive file named by itself Entry is empty, which asks the archive for its root.
    if (where.InArchive || IsArchiveFile(where.Path)) {
        try {
            const std::shared_ptr<const TArchive> archive = OpenArchive(where.Path);
            const std::optional<std::string> stored = archive->Find(where.Entry);
            if (!stored || !archive->IsFolder(*stored)) throw Exception("Unable to open " + Name);
            return archive->List(*stored);
        } catch (const EArchive& e) {
            throw DamagedArchive(Name, where.Path, e);
        }
    }
    std::vector<TFolderEntry> entries;
    DIR* d = ::opendir(where.Path.c_str());
    if (!d) throw Exception("Unable to open " + Name);
    const std::string prefix =
        where.Path.empty() || where.Path.back() == '/' ? where.Path : where.Path + "/";
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // A link is judged by its target. An entry whose stat fails is still listed, as something
        // other than a folder.
        const bool folder = ::stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, folder});
    }
    ::closedir(d);
    // readdir promises no order, so the sort is what makes the listing repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    return entries;
}

TMappedFile::~TMappedFile() {
    Close();
}

// Leaves other with no descriptor and no memory, so its destructor releases nothing; plain copies
// of the fields would have both objects close the same descriptor.
TMappedFile::TMappedFile(TMappedFile&& other) noexcept
    : Name(std::move(other.Name)), Descriptor(std::exchange(other.Descriptor, -1)),
      Memory(std::exchange(other.Memory, nullptr)), Length(std::exchange(other.Length, 0)) {}

TMappedFile& TMappedFile::operator=(TMappedFile&& other) noexcept {
    if (this != &other) {
        // Closing first means the swaps hand other an empty state, rather than resources that
        // would stay held until other dies.
        Close();
        std::swap(Name, other.Name);
        std::swap(Descriptor, other.Descriptor);
        std::swap(Memory, other.Memory);
        std::swap(Length, other.Length);
    }
    return *this;
}

void TMappedFile::Close() noexcept {
    // Length must still be the mapped size here. The fields are reset afterwards, so a second call
    // finds nothing to release.
    if (Memory) ::munmap(const_cast<std::uint8_t*>(Memory), Length);
    if (Descriptor >= 0) {
        ::flock(Descriptor, LOCK_UN);
        ::close(Descriptor);
    }
    Memory = nullptr;
    Descriptor = -1;
    Length = 0;
}

TMappedFile TMappedFile::Open(const std::string& FileName) {
    TMappedFile file; // releases whatever was obtained when a failure leaves
    file.Name = FileName;
    const std::string path = ResolveFileName(FileName);
    // Non-blocking, so that a FIFO or a device cannot stall the open; it is refused below.
    file.Descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Shared with other readers; refused (not waited for) while a writer holds it exclusively.
    if (file.Descriptor < 0 || ::flock(file.Descriptor, LOCK_SH | LOCK_NB) != 0)
        throw Exception("Unable to open " + FileName);
    struct stat st;
    if (::fstat(file.Descriptor, &st) != 0) throw Exception("Can't map file " + FileName);
    // A directory or device is not a file to open.
    if (!S_ISREG(st.st_mode)) throw Exception("Unable to open " + FileName);
    // Load relies on this as well, since mmap rejects a length of zero.
    if (st.st_size == 0) throw Exception("Empty file " + FileName);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > MostFileBytes) throw FileTooLarge(FileName, size);
    // The cast loses nothing: at most 268435456 gets past the check above, which fits in 32 bits.
    file.Length = static_cast<std::uint32_t>(size);
    return file;
}

void TMappedFile::Load() {
    if (Descriptor < 0 || Memory) throw Exception("Unable to read " + Name + ": not open");
    void* memory =
        ::mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw Exception("Can't view file " + Name);
    auto* bytes = static_cast<std::uint8_t*>(memory);
    for (std::uint32_t done = 0; done < Length;) {
        // A read may return fewer bytes than asked, so the loop goes on from done: with Length 10
        // and a first read of 6, the next asks for 4 bytes at offset 6.
        const ssize_t got =
            ::pread(Descriptor, bytes + done, Length - done, static_cast<off_t>(done));
        if (got > 0) {
            done += static_cast<std::uint32_t>(got);
            continue;
        }
        // A read interrupted by a signal has transferred nothing, so the same range is asked for
        // again.
        if (got < 0 && errno == EINTR) continue;
        // Saved before munmap, which may overwrite errno.
        const int error = errno;
        ::munmap(memory, Length);
        throw Exception("Unable to read " + Name + ": " +
                        (got == 0 ? "the file is shorter than it was" : std::strerror(error)));
    }
    // From here on the bytes are only read: a stray write faults, as on a read-only mapping.
    ::mprotect(memory, Length, PROT_READ);
    // Set only after the whole file has arrived, so a failed Load leaves Memory null and passes
    // the check at the top if called again.
    Memory = bytes;
}

} // namespace platform
