// The drawing commands (render, thumbnail) are a program of their own, velkor-tool-render, the
// one that links the display, OpenGL and font libraries; velkor-tool links none of them, so
// that its commands that draw nothing (info, check, convert, --help, --version) start without
// loading them, which a script or a file manager calling it once a file pays each time.
//
// velkor-tool hands a drawing command over by replacing itself with that program (execv): the
// same process, standard streams and environment, and its exit status is the command's.
#pragma once

#include <string>
#include <vector>

// The file name of velkor-tool-render, beside velkor-tool: in a build folder.
inline constexpr const char* DrawingProgramName = "velkor-tool-render";

// Runs the drawing program in place of this process with Argv (this process's own, "render" or
// "thumbnail" first after the program name). The program is looked for beside this process's
// executable (a build folder), then in the installation's folder for it,
// VELKOR_LIBEXEC_FROM_BIN seen from the executable's folder. Returns only on failure, raising
// platform::Exception naming where it looked and why it could not run it.
[[noreturn]] void RunDrawingProgram(char** Argv);

// Runs the drawing program with Args (its command first, "render" or "thumbnail") as a child
// process, looked for as RunDrawingProgram looks, its standard output discarded; returns its
// exit status (127 when it could not be run at all, 128 + N when signal N ended it).
int RunDrawingProgramAndWait(const std::vector<std::string>& Args);
