#include "drawing_program.h"

#include "platform/exceptions.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

void RunDrawingProgram(char** Argv) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw platform::Exception(std::string("Unable to find ") + DrawingProgramName +
                                  ": /proc/self/exe: " + error.message());
    const fs::path folder = exe.parent_path();
    const std::vector<fs::path> places = {
        folder / DrawingProgramName,
        (folder / VELKOR_LIBEXEC_FROM_BIN / DrawingProgramName).lexically_normal()};
    std::string tried;
    for (const fs::path& place : places) {
        ::execv(place.c_str(), Argv);
        tried += (tried.empty() ? "" : ", ") + place.string() + ": " + std::strerror(errno);
    }
    throw platform::Exception(std::string("Unable to run ") + DrawingProgramName +
                              ", which draws for render, thumbnail and diff (" + tried + ")");
}
