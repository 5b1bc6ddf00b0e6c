#include "platform/staged_file.h"

#include "platform/exceptions.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::string Leaf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A hidden name in Directory for a temporary copy of Name, not used before by this process.
std::string HiddenName(const std::string& directory, const std::string& name) {
    static std::atomic<unsigned> counter{0};
    return directory + "/." + Leaf(name) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter++) + ".tmp";
}

// Gives the open unnamed file Descriptor the name Path. By the descriptor itself that needs a
// privilege (CAP_DAC_READ_SEARCH); through its /proc link it does not. Sets errno on failure.
bool LinkDescriptor(int descriptor, const std::string& path) {
    if (::linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes the folder's entries (a new name) durable; a failure here loses nothing already written.
void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string FolderOf(const std::string& Path) {
    return std::filesystem::path(Path).parent_path().string();
}

TStagedFile::TStagedFile(const std::string& Folder, const std::string& FileName)
    : Directory(Folder.empty() ? "." : Folder), Name(FileName) {
    // Created as any new file would be: 0666 less the umask.
    Descriptor = ::open(Directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (Descriptor >= 0) return;
    // EOPNOTSUPP, EISDIR or EINVAL: no unnamed files on this file system (or kernel).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(std::strerror(errno));
    for (int attempt = 0; attempt < 100 && Descriptor < 0; ++attempt) {
        TemporaryPath = HiddenName(Directory, Name);
        Descriptor = ::open(TemporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Descriptor < 0 && errno != EEXIST) break;
    }
    if (Descriptor < 0) {
        const int error = errno;
        TemporaryPath.clear();
        Fail(std::strerror(error));
    }
}

TStagedFile::~TStagedFile() {
    Discard();
}

TStagedFile::TStagedFile(TStagedFile&& Other) noexcept
    : Directory(std::move(Other.Directory)), Name(std::move(Other.Name)),
      Descriptor(std::exchange(Other.Descriptor, -1)),
      TemporaryPath(std::exchange(Other.TemporaryPath, {})) {}

void TStagedFile::Fail(const std::string& Why) const {
    throw Exception("Unable to write " + Name + ": " + Why);
}

void TStagedFile::Discard() noexcept {
    if (Descriptor >= 0) ::close(Descriptor);
    if (!TemporaryPath.empty()) ::unlink(TemporaryPath.c_str());
    Descriptor = -1;
    TemporaryPath.clear();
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
    if (::fsync(Descriptor) != 0) Fail(std::strerror(errno));
}

std::string TStagedFile::NameTemporary() {
    if (!TemporaryPath.empty()) return TemporaryPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = HiddenName(Directory, Name);
        if (LinkDescriptor(Descriptor, path)) return TemporaryPath = path;
        if (errno != EEXIST) Fail(std::strerror(errno));
    }
    Fail("no free temporary name");
}

bool TStagedFile::Link(const std::string& Path) {
    Sync();
    const bool linked = TemporaryPath.empty() ? LinkDescriptor(Descriptor, Path)
                                              : ::link(TemporaryPath.c_str(), Path.c_str()) == 0;
    if (!linked) {
        if (errno == EEXIST) return false;
        Fail(std::strerror(errno));
    }
    Discard(); // the published name stays; a named temporary one goes
    SyncDirectory(Directory);
    return true;
}

void TStagedFile::Replace(const std::string& Path) {
    Sync();
    const std::string temporary = NameTemporary();
    if (::rename(temporary.c_str(), Path.c_str()) != 0) Fail(std::strerror(errno));
    TemporaryPath.clear(); // renamed: nothing left to remove
    Discard();
    SyncDirectory(Directory);
}

bool TStagedFile::Publish(const std::string& Path, bool Overwrite) {
    if (!Overwrite) return Link(Path);
    Replace(Path);
    return true;
}

} // namespace platform
