#include "platform/staged_file.h"

#include "platform/exceptions.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// As many links as the kernel follows in one path (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

std::string Leaf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A leaf that names a folder whatever the folder holds: "dir/", "." or "..".
bool NamesAFolder(const std::string& leaf) {
    return leaf.empty() || leaf == "." || leaf == "..";
}

// A hidden name for a temporary copy of Name, not used before by this process.
std::string HiddenName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    // Appended, not added: "." + a temporary string trips GCC 12's -Wrestrict.
    std::string hidden(".");
    hidden.append(Leaf(name)).append(".").append(std::to_string(::getpid()));
    return hidden.append(".").append(std::to_string(counter++)).append(".tmp");
}

// An open descriptor, closed with the object.
class TDescriptor {
public:
    explicit TDescriptor(int fd = -1) : Fd(fd) {}
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TDescriptor(TDescriptor&& Other) noexcept : Fd(std::exchange(Other.Fd, -1)) {}
    TDescriptor& operator=(TDescriptor&& Other) noexcept {
        std::swap(Fd, Other.Fd);
        return *this;
    }
    int Get() const { return Fd; }
    int Release() { return std::exchange(Fd, -1); }

private:
    int Fd;
};

// Gives the open unnamed file Descriptor the name Leaf in Folder. By the descriptor itself that
// needs a privilege (CAP_DAC_READ_SEARCH); through its /proc link it does not. Sets errno on
// failure.
bool LinkDescriptor(int descriptor, int folder, const std::string& leaf) {
    if (::linkat(descriptor, "", folder, leaf.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), folder, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes the folder's entries (a new name) durable; a failure here loses nothing already written.
void SyncDirectory(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SameFolder(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The kernel's protected-symlinks rule: a link in a sticky world-writable folder is followed
// only by its owner, or when the folder's owner owns it too.
bool MayFollow(int folder, const struct stat& link) {
    struct stat f {};
    if (::fstat(folder, &f) != 0) return false;
    const bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == f.st_uid;
}

// Where a write to a name lands: the name itself, or the final target of its links.
struct TLanding {
    enum class TState { Absent, Regular, Refused } State = TState::Refused;
    TDescriptor Folder; // the target's folder; -1 while it is the name's own folder
    std::string Leaf;
    std::string Why; // when refused
    mode_t Mode = 0; // a regular file's permission bits
};

TLanding Refused(TLanding landing, const std::string& why) {
    landing.State = TLanding::TState::Refused;
    landing.Why = why;
    return landing;
}

// Looks at Path's last component in Folder and follows it while it is a symbolic link, without
// opening anything but the folders on the way.
TLanding Land(int folder, const std::string& path) {
    TLanding to;
    to.Leaf = Leaf(path);
    if (NamesAFolder(to.Leaf)) return Refused(std::move(to), "not a regular file");
    int at = folder;
    for (int hop = 0;; ++hop) {
        struct stat s {};
        if (::fstatat(at, to.Leaf.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return Refused(std::move(to), std::strerror(errno));
            if (hop > 0) return Refused(std::move(to), "a dangling symbolic link");
            to.State = TLanding::TState::Absent;
            return to;
        }
        if (S_ISREG(s.st_mode)) {
            to.State = TLanding::TState::Regular;
            to.Mode = s.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
            return to;
        }
        if (!S_ISLNK(s.st_mode)) return Refused(std::move(to), "not a regular file");
        if (hop == kMaxLinks) return Refused(std::move(to), std::strerror(ELOOP));
        if (!MayFollow(at, s))
            return Refused(std::move(to), "a symbolic link of another user in a sticky folder");
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(at, to.Leaf.c_str(), target, sizeof target);
        if (n < 0 || n == static_cast<ssize_t>(sizeof target))
            return Refused(std::move(to), std::strerror(n < 0 ? errno : ENAMETOOLONG));
        const std::string next(target, static_cast<std::size_t>(n));
        const std::string nextFolder = FolderOf(next);
        TDescriptor opened(::openat(at, nextFolder.empty() ? "." : nextFolder.c_str(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (opened.Get() < 0)
            return Refused(std::move(to),
                           errno == ENOENT ? "a dangling symbolic link" : std::strerror(errno));
        to.Folder = std::move(opened);
        at = to.Folder.Get();
        to.Leaf = Leaf(next);
        if (NamesAFolder(to.Leaf)) return Refused(std::move(to), "not a regular file");
    }
}

} // namespace

std::string FolderOf(const std::string& Path) {
    return std::filesystem::path(Path).parent_path().string();
}

TStagedFile::TStagedFile(const std::string& Directory, const std::string& FileName,
                         TDurability Keep)
    : Name(FileName), Durability(Keep) {
    Folder = ::open(Directory.empty() ? "." : Directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0) Fail(std::strerror(errno));
    Create();
}

TStagedFile::TStagedFile(int OpenFolder, const std::string& FileName, TDurability Keep)
    : Name(FileName), Durability(Keep), Folder(OpenFolder) {
    Create();
}

void TStagedFile::Create() {
    // Created as any new file would be: 0666 less the umask. Readable, to be copied when a link
    // leads to another folder.
    Descriptor = ::openat(Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (Descriptor >= 0) return;
    // EOPNOTSUPP, EISDIR or EINVAL: no unnamed files on this file system (or kernel).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(std::strerror(errno));
    for (int attempt = 0; attempt < 100 && Descriptor < 0; ++attempt) {
        TemporaryName = HiddenName(Name);
        Descriptor =
            ::openat(Folder, TemporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Descriptor < 0 && errno != EEXIST) break;
    }
    if (Descriptor < 0) {
        const int error = errno;
        TemporaryName.clear();
        Fail(std::strerror(error));
    }
}

TStagedFile::~TStagedFile() {
    Discard();
    if (Folder >= 0) ::close(Folder);
}

TStagedFile::TStagedFile(TStagedFile&& Other) noexcept
    : Name(std::move(Other.Name)), Durability(Other.Durability),
      Folder(std::exchange(Other.Folder, -1)), Descriptor(std::exchange(Other.Descriptor, -1)),
      TemporaryName(std::exchange(Other.TemporaryName, {})) {}

void TStagedFile::Fail(const std::string& Why) const {
    throw Exception("Unable to write " + Name + ": " + Why);
}

void TStagedFile::Discard() noexcept {
    if (Descriptor >= 0) ::close(Descriptor);
    if (!TemporaryName.empty()) ::unlinkat(Folder, TemporaryName.c_str(), 0);
    Descriptor = -1;
    TemporaryName.clear();
}

void TStagedFile::Write(const void* Data, std::size_t Size) {
    if (Descriptor < 0) Fail("the file was published already");
    const auto* p = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t n = ::write(Descriptor, p, Size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(n < 0 ? std::strerror(errno) : "nothing written");
        p += n;
        Size -= static_cast<std::size_t>(n);
    }
}

void TStagedFile::Sync() {
    if (Descriptor < 0) Fail("the file was published already");
    if (Durability == TDurability::Durable && ::fsync(Descriptor) != 0) Fail(std::strerror(errno));
}

void TStagedFile::SyncFolder(TFolderSync* Batch) const {
    if (Durability != TDurability::Durable) return;
    if (Batch)
        Batch->Add(Folder);
    else
        SyncDirectory(Folder);
}

bool TStagedFile::LinkAs(const std::string& Leaf, TFolderSync* Batch) {
    const bool linked = TemporaryName.empty()
                            ? LinkDescriptor(Descriptor, Folder, Leaf)
                            : ::linkat(Folder, TemporaryName.c_str(), Folder, Leaf.c_str(), 0) == 0;
    if (!linked) {
        if (errno == EEXIST) return false;
        Fail(std::strerror(errno));
    }
    Discard(); // the published name stays; a named temporary one goes
    SyncFolder(Batch);
    return true;
}

void TStagedFile::TakeMode(mode_t Mode) {
    // Before the rename, and for an unnamed staged file before it has any name: nobody opens the
    // replacement under a wider mode than the file it replaces.
    if (::fchmod(Descriptor, Mode) != 0) Fail(std::strerror(errno));
}

void TStagedFile::RenameOver(int Target, const std::string& Leaf, TFolderSync* Batch) {
    for (int attempt = 0; attempt < 100 && TemporaryName.empty(); ++attempt) {
        const std::string hidden = HiddenName(Name);
        if (LinkDescriptor(Descriptor, Folder, hidden))
            TemporaryName = hidden;
        else if (errno != EEXIST)
            Fail(std::strerror(errno));
    }
    if (TemporaryName.empty()) Fail("no free temporary name");
    if (::renameat(Folder, TemporaryName.c_str(), Target, Leaf.c_str()) != 0)
        Fail(std::strerror(errno));
    TemporaryName.clear(); // renamed: nothing left to remove
    Discard();
    SyncFolder(Batch);
}

bool TStagedFile::Link(const std::string& Path) {
    return LinkTo(Path, nullptr);
}

bool TStagedFile::Link(const std::string& Path, TFolderSync& Batch) {
    return LinkTo(Path, &Batch);
}

void TStagedFile::Replace(const std::string& Path) {
    ReplaceAt(Path, nullptr);
}

void TStagedFile::Replace(const std::string& Path, TFolderSync& Batch) {
    ReplaceAt(Path, &Batch);
}

bool TStagedFile::LinkTo(const std::string& Path, TFolderSync* Batch) {
    Sync();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const TLanding to = Land(Folder, Path);
        if (to.State == TLanding::TState::Refused)
            Fail(Path == Name ? to.Why : Path + ": " + to.Why);
        if (to.State == TLanding::TState::Regular) return false;
        if (LinkAs(to.Leaf, Batch)) return true;
        // Taken since it was looked at: look again.
    }
    Fail("the name keeps changing");
}

void TStagedFile::ReplaceAt(const std::string& Path, TFolderSync* Batch) {
    if (Descriptor < 0) Fail("the file was published already");
    // Flushed only where this file is the one published: a copy into another folder is
    // flushed there instead.
    bool synced = false;
    const auto sync = [&] {
        if (!std::exchange(synced, true)) Sync();
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        TLanding to = Land(Folder, Path);
        if (to.State == TLanding::TState::Refused)
            Fail(Path == Name ? to.Why : Path + ": " + to.Why);
        if (to.State == TLanding::TState::Absent) {
            sync();
            if (LinkAs(to.Leaf, Batch)) return;
            continue; // made since it was looked at: look again
        }
        if (to.Folder.Get() < 0 || SameFolder(to.Folder.Get(), Folder)) {
            sync();
            TakeMode(to.Mode);
            RenameOver(to.Folder.Get() < 0 ? Folder : to.Folder.Get(), to.Leaf, Batch);
            return;
        }
        // The target lies in another folder: staged again there, so that the rename stays
        // within one folder (and one file system).
        TStagedFile there(to.Folder.Release(), Name, Durability);
        char buffer[65536];
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(Descriptor, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail(std::strerror(errno));
            if (n == 0) break;
            there.Write(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
        there.Sync();
        there.TakeMode(to.Mode);
        there.RenameOver(there.Folder, to.Leaf, Batch);
        Discard();
        return;
    }
    Fail("the name keeps changing");
}

bool TStagedFile::Publish(const std::string& Path, bool Overwrite) {
    if (!Overwrite) return Link(Path);
    Replace(Path);
    return true;
}

bool TStagedFile::Publish(const std::string& Path, bool Overwrite, TFolderSync& Batch) {
    if (!Overwrite) return Link(Path, Batch);
    Replace(Path, Batch);
    return true;
}

TFolderSync::~TFolderSync() {
    Sync();
}

void TFolderSync::Add(int Folder) {
    const std::lock_guard lock(Mutex);
    struct stat s {};
    if (::fstat(Folder, &s) != 0) {
        SyncDirectory(Folder); // not to be told apart from the others: flushed at once
        return;
    }
    for (const TFolder& f : Folders)
        if (f.Device == s.st_dev && f.Inode == s.st_ino) return;
    const int held = ::fcntl(Folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
        SyncDirectory(Folder); // no descriptor to spare: flushed at once
        return;
    }
    try {
        Folders.push_back({s.st_dev, s.st_ino, held});
    } catch (...) {
        ::close(held);
        SyncDirectory(Folder);
    }
}

void TFolderSync::Sync() noexcept {
    const std::lock_guard lock(Mutex);
    for (const TFolder& f : Folders) {
        SyncDirectory(f.Descriptor);
        ::close(f.Descriptor);
    }
    Folders.clear();
}

} // namespace platform
