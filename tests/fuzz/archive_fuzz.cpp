// Fuzzes the archive reader on arbitrary bytes as an archive file's content (PAK, ZIP or
// anything else): opening it, walking every folder, finding every stored name as spelled and in
// another letter case, and reading every file of at most 1 MiB whole. Beyond "no crash, no read
// outside a buffer", what is read of a file is never more than the size declared for it.
#include "platform/archive.h"
#include "platform/ascii.h"
#include "tests/fuzz/fuzz_require.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void Walk(const platform::TArchive& archive, const std::string& folder, int depth) {
    if (depth > 16) return;
    for (const platform::TFolderEntry& e : archive.List(folder)) {
        const std::string stored = folder.empty() ? e.Name : folder + "/" + e.Name;
        // Found as spelled; in another case, found as a name that folds alike (another of the
        // same folding, such as Hero/ beside hero/, may win).
        Require(archive.Find(stored) == stored);
        const auto found = archive.Find(platform::AsciiUpper(stored));
        Require(!found || platform::SameAsciiText(*found, stored));
        Require(archive.IsFolder(stored) == e.Folder);
        if (e.Folder) {
            Walk(archive, stored, depth + 1);
            continue;
        }
        const std::uint64_t size = archive.FileSize(stored);
        if (size > (1u << 20)) continue;
        try {
            Require(archive.Read(stored).size() == size);
        } catch (const platform::EArchive&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes as a file of their own, opened by path as an archive on disk is.
    const int fd = ::memfd_create("archive", MFD_CLOEXEC);
    Require(fd >= 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        Require(n > 0);
        done += static_cast<std::size_t>(n);
    }
    try {
        const platform::TArchive archive("/proc/self/fd/" + std::to_string(fd));
        Walk(archive, "", 0);
    } catch (const platform::EArchive&) {
    }
    ::close(fd);
    return 0;
}
