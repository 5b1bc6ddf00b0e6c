/*
 * Finds the drawing program and starts it, either in place of this process or as a child. Both
 * ways try the paths from Places in order and rely on execv returning only when it has failed. The
 * first way collects the reasons into an exception, while the child can report only through its
 * exit status.
 */
#include "drawing_program.h"

#include "platform/exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the drawing program may be, in the order tried.
std::vector<fs::path> Places() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw platform::Exception(std::string("Unable to find ") + DrawingProgramName +
                                  ": /proc/self/exe: " + error.message());
    const fs::path folder = exe.parent_path();
    return {folder / DrawingProgramName,
            (folder / VELKOR_LIBEXEC_FROM_BIN / DrawingProgramName).lexically_normal()};
}

} // namespace

void RunDrawingProgram(char** Argv) {
    const std::vector<fs::path> places = Places();
    std::string tried;
    for (const fs::path& place : places) {
        ::execv(place.c_str(), Argv);
        tried += (tried.empty() ? "" : ", ") + place.string() + ": " + std::strerror(errno);
    }
    throw platform::Exception(std::string("Unable to run ") + DrawingProgramName +
                              ", which draws for render and thumbnail (" + tried + ")");
}

int RunDrawingProgramAndWait(const std::vector<std::string>& Args) {
    const std::vector<fs::path> places = Places();
    std::vector<std::string> words = {DrawingProgramName};
    words.insert(words.end(), Args.begin(), Args.end());
    // These pointers lead into the strings of words, so words must not change from here on. The
    // list is built before the fork, which leaves the child only system calls to make.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw platform::Exception(std::string("Unable to run ") + DrawingProgramName);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        // _exit ends the child without flushing the stream buffers it copied from the parent,
        // which would otherwise be output twice.
        for (const fs::path& place : places)
            ::execv(place.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
