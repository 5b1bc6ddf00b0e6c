// The program's messages on stderr: one line each, starting with the program's name and ": "
// ("velkor: Unable to open ...", "velkor-tool: unknown command bogus"), so that every line a
// user or a script meets there says whose it is. The text after the prefix is the message as
// raised or written, unchanged but for line breaks, which become spaces. Standard output is
// flushed first, so that the two streams keep their order on one terminal. Each line goes out
// in one write, so lines of two threads never mix.
#pragma once

#include <string>

namespace platform {

// The name every line starts with; the program's own (program_invocation_short_name) until a
// main sets it, as the two programs do first thing.
void SetProgramName(const std::string& Name);
const std::string& ProgramName();

// Writes ProgramName() + ": " + Text + "\n" to stderr.
void PrintMessage(const std::string& Text);

// Writes all of Bytes to the file descriptor Fd in as few writes as it takes, again after a
// signal; stops at an error (a closed stream has nobody to tell).
void WriteWhole(int Fd, const std::string& Bytes);

} // namespace platform
