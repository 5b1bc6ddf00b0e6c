/*
 * Checks the target by name, opens it, checks the opened descriptor again, and only then empties
 * and refills that same file. A failed step leaves through one throwing helper, and a scope guard
 * closes the descriptor.
 */
#include "platform/in_place_file.h"

#include "platform/exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void WriteFileInPlace(const std::string& FileName, const void* Data, std::size_t Size,
                      TDurability Keep) {
    const auto fail = [&](const std::string& why) {
        throw Exception("Unable to write " + FileName + ": " + why);
    };
    // Looked at before it is opened, so that no device or FIFO is ever opened.
    struct stat st {};
    // stat follows links, so ENOENT also covers a link whose target is missing; lstat then
    // succeeds on the link itself.
    if (::stat(FileName.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) fail("not a regular file");
    } else if (errno != ENOENT) {
        fail(std::strerror(errno));
    } else if (::lstat(FileName.c_str(), &st) == 0) {
        fail("a dangling symbolic link");
    }
    // O_NONBLOCK: a FIFO put there meanwhile would otherwise hold the open until a reader comes.
    const int fd =
        ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) fail(std::strerror(errno));
    struct FdCloser {
        int Fd;
        ~FdCloser() {
            if (Fd >= 0) ::close(Fd);
        }
    } closer{fd};
    // The name may have been replaced since stat; this judges what was really opened.
    if (::fstat(fd, &st) != 0) fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail("not a regular file");
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) fail(std::strerror(errno));
    // Cut here rather than by O_TRUNC, after the checks.
    if (::ftruncate(fd, 0) != 0) fail(std::strerror(errno));
    const char* p = static_cast<const char*>(Data);
    for (std::size_t left = Size; left > 0;) {
        // May write less than asked: 4 of 10 bytes leaves 6 for the next round.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? std::strerror(errno) : "nothing written");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (Keep == TDurability::Durable && ::fsync(fd) != 0) fail(std::strerror(errno));
    // Disarmed first, so a failing close is not repeated on a number another thread may have
    // reused.
    closer.Fd = -1;
    if (::close(fd) != 0) fail(std::strerror(errno));
}

} // namespace platform
