/*
 * Joins prefix and text into one string and writes it straight to the descriptor, past the
 * iostream and stdio buffers, which are flushed first.
 */
#include "platform/messages.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace platform {

namespace {

std::string& StoredName() {
    static std::string name = program_invocation_short_name;
    return name;
}

} // namespace

void SetProgramName(const std::string& Name) {
    StoredName() = Name;
}

const std::string& ProgramName() {
    return StoredName();
}

void PrintMessage(const std::string& Text) {
    std::string line = StoredName() + ": " + Text + "\n";
    // The bound spares the final newline: "a\nb" goes out as "a b" and still ends its line.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fflush(stderr);
    WriteWhole(STDERR_FILENO, line);
}

void WriteWhole(int Fd, const std::string& Bytes) {
    for (std::size_t done = 0; done < Bytes.size();) {
        const ssize_t n = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A short write resumes here: 4 of 10 bytes written leaves 6.
        done += static_cast<std::size_t>(n);
    }
}

} // namespace platform
