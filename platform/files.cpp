/*
 * Finds, lists, reads and maps files whose names may differ in letter case from the stored ones,
 * or may lead into an archive as if it were a folder. LocateFile turns a name into either a path
 * on disk or an archive's path plus the entry inside it, and the other public functions start from
 * that answer. An EArchive raised on the way is rethrown as an Exception naming both the file and
 * the archive. TMappedFile::Open serves disk files, holding a shared lock and a read-only mapping
 * until Close.
 */
#include "platform/files.h"

#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/name_index.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The most a file read from an archive may have. Such a file is read into memory whole, and
// the largest the loaders take is a 4096 x 4096 picture of 32-bit pixels, 64 MiB stored plain;
// a deflated entry can declare 4 GiB and inflate to it from a few megabytes.
constexpr std::uint64_t MostArchivedFileBytes = std::uint64_t{256} << 20;

// Looks at the link itself, not its target, so a dangling symbolic link counts as existing.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of Dir that Component means (see name_index.h); empty when none does. A name that
// exists as spelled is taken without reading the folder.
std::string MatchInDirectory(const std::string& dir, const std::string& component) {
    // The folder is empty or ends in '/', so joining the two strings gives the path.
    if (Exists((dir.empty() ? std::string() : dir) + component)) return component;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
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
    return IsArchiveName(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Exception DamagedArchive(const std::string& name, const std::string& archive, const EArchive& e) {
    return Exception("Unable to open " + name + ": damaged archive " + archive + " (" + e.what() +
                     ")");
}

} // namespace

TFileLocation LocateFile(const std::string& Name) {
    // An archive named by itself exists on disk and returns here with InArchive false, which is
    // why PathKind and ListFolder test for an archive again.
    if (Name.empty() || Exists(Name)) return {Name, false, {}};

    // Walk the components; `resolved` always ends in '/' (or is empty for a relative start).
    std::string resolved;
    std::size_t pos = 0;
    if (Name[0] == '/') {
        resolved.push_back('/');
        pos = 1;
    }
    // The bound includes Name.size() so that a name ending in '/' gets one last, empty component,
    // which keeps its final slash.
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
            // A component without a match gives back the name as it was passed, so a later open or
            // stat fails on the caller's own spelling.
            if (match.empty()) return {Name, false, {}};
            resolved += match;
            // An archive in the middle of a name ends the walk: if X is an archive, Data/X/a/b
            // gives the path Data/X and the entry a/b. As the last component it stays an ordinary
            // path.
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
    // Returning where.Path for an entry would make the caller open the archive itself in place of
    // the file inside it.
    return where.InArchive ? Name : where.Path;
}

bool ReadArchivedFile(const std::string& Name, std::vector<std::uint8_t>& Out) {
    const TFileLocation where = LocateFile(Name);
    // False means that the name does not lead into an archive, not that reading failed; failures
    // raise, and those found by the checks below leave Out as it was.
    if (!where.InArchive) return false;
    try {
        const std::shared_ptr<const TArchive> archive = OpenArchive(where.Path);
        const std::optional<std::string> stored = archive->Find(where.Entry);
        if (!stored || archive->IsFolder(*stored)) throw Exception("Unable to open " + Name);
        const std::uint64_t size = archive->FileSize(*stored);
        if (size == 0) throw Exception("Empty file " + Name);
        // Tested on the declared size, before Read is asked for the contents.
        if (size > MostArchivedFileBytes)
            throw Exception("File too large " + Name + ": " + std::to_string(size) +
                            " bytes, more than the " + std::to_string(MostArchivedFileBytes) +
                            " a file read from an archive may have");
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
        // This stat follows links, so a dangling one is Missing although LocateFile found it.
        // Sockets, pipes and devices are reported as Missing too.
        if (::stat(where.Path.c_str(), &st) != 0) return TPathKind::Missing;
        if (S_ISDIR(st.st_mode) || IsArchiveFile(where.Path)) return TPathKind::Folder;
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
    if (where.InArchive || IsArchiveFile(where.Path)) {
        try {
            const std::shared_ptr<const TArchive> archive = OpenArchive(where.Path);
            const std::optional<std::string> stored = archive->Find(where.Entry);
            // This Exception is not an EArchive, so it passes the handler below and keeps its
            // plain message.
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
        // The prefix is needed because entry names are relative to the listed folder, not to the
        // working directory. A link to a folder counts as a folder; an entry whose stat fails does
        // not.
        const bool folder = ::stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, folder});
    }
    ::closedir(d);
    // readdir promises no order, so sorting makes the result repeatable; the comparison is by
    // bytes, which puts B before a.
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    return entries;
}

TMappedFile::~TMappedFile() {
    Close();
}

TMappedFile::TMappedFile(TMappedFile&& other) noexcept
    : Descriptor(other.Descriptor), Memory(other.Memory), Length(other.Length) {
    // Without this reset both objects would unmap the same memory and close the same descriptor.
    other.Descriptor = -1;
    other.Memory = nullptr;
    other.Length = 0;
}

TMappedFile& TMappedFile::operator=(TMappedFile&& other) noexcept {
    if (this != &other) {
        // Closing first leaves this object empty, so the swaps hand that empty state to the source
        // instead of the old mapping.
        Close();
        std::swap(Descriptor, other.Descriptor);
        std::swap(Memory, other.Memory);
        std::swap(Length, other.Length);
    }
    return *this;
}

void TMappedFile::Close() noexcept {
    // Unmapping needs Length, so the fields are reset only at the end. The two resources are
    // tested separately because Open can stop with a descriptor but no mapping, and the reset
    // makes a second Close do nothing.
    if (Memory) ::munmap(const_cast<std::uint8_t*>(Memory), Length);
    if (Descriptor >= 0) {
        ::flock(Descriptor, LOCK_UN);
        ::close(Descriptor);
    }
    Memory = nullptr;
    Descriptor = -1;
    Length = 0;
}

TMappedFile TMappedFile::Open(const std::string& Name, TError& Error) {
    TMappedFile file; // releases whatever was obtained on every early return
    // Stands for the early returns that set nothing themselves: a failed open, a refused lock and
    // something that is not a regular file.
    Error = TError::Open;
    const std::string path = ResolveFileName(Name);
    // Non-blocking, so that a FIFO or a device cannot stall the open; it is refused below.
    file.Descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.Descriptor < 0) return {};
    // Shared with other readers; refused (not waited for) while a writer holds it exclusively.
    if (::flock(file.Descriptor, LOCK_SH | LOCK_NB) != 0) return {};

    struct stat st;
    // The size is read after the lock is held, so a writer that respects the lock cannot change it
    // before the mapping is made.
    if (::fstat(file.Descriptor, &st) != 0) {
        Error = TError::Map;
        return {};
    }
    if (!S_ISREG(st.st_mode)) return {}; // a directory or device is not a file to open
    // Handled apart because mmap refuses a length of zero.
    if (st.st_size == 0) {
        Error = TError::Empty;
        return {};
    }
    // Length is filled through a 32-bit cast, which would turn a file of 4 GiB plus 1 byte into a
    // length of 1.
    if (static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        Error = TError::TooLarge;
        return {};
    }
    file.Length = static_cast<std::uint32_t>(st.st_size);
    void* memory = ::mmap(nullptr, file.Length, PROT_READ, MAP_PRIVATE, file.Descriptor, 0);
    // The result is stored in the object only after this test: MAP_FAILED is not null, so Close
    // would otherwise try to unmap it.
    if (memory == MAP_FAILED) {
        Error = TError::View;
        return {};
    }
    file.Memory = static_cast<const std::uint8_t*>(memory);
    Error = TError::None;
    // The lock and the descriptor go to the caller along with the mapping and last as long as the
    // returned object keeps them.
    return file;
}

} // namespace platform
