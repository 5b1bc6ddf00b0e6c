// velkor-tool-render: velkor-tool's drawing commands, render, thumbnail and diff (render.h), as a
// program of their own that velkor-tool runs in its place (drawing_program.h). Its command line
// is velkor-tool's: the command's name, then its words; its messages and exit status are
// velkor-tool's.
#include "models/file_formats.h"
#include "platform/archive.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "render.h"

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::PrepareProcess(); // SIGXFSZ ignored, TZ pinned (see process.h)
    platform::SetProgramName("velkor-tool");
    const std::string command = argc > 1 ? argv[1] : "";
    if (command != "render" && command != "thumbnail" && command != "diff") {
        platform::PrintMessage("velkor-tool-render runs velkor-tool render, velkor-tool "
                               "thumbnail and velkor-tool diff; use those");
        return 2;
    }
    // diff's 1 means "they differ": its failures are 2, as cmp's are.
    const int failed = command == "diff" ? 2 : 1;
    RegisterFileFormats();
    int status = failed;
    try {
        // Each archive the command reads from is opened and its directory read once.
        const platform::TArchiveSession archives;
        const std::vector<std::string> args(argv + 2, argv + argc);
        status = command == "render"      ? RenderCommand(args)
                 : command == "thumbnail" ? ThumbnailCommand(args)
                                          : DiffCommand(args);
    } catch (const std::exception& e) {
        platform::PrintMessage(e.what());
        status = failed;
    }
    UnregisterFileFormats();
    return status;
}
