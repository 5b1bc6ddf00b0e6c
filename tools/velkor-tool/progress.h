// A one-line progress count for velkor-tool's long commands ("velkor-tool: check: 12 of 64
// files"), drawn on stderr and rewritten in place (carriage return, then the line cleared to
// its end) only when stderr is a terminal; on a pipe or a file it writes nothing at all, so a
// script sees the command's output exactly as without it.
//
// Use: one TProgress for the command's run; Show(done) before each unit of work (the line is
// redrawn only when the count changes); Hide() before writing anything else to stdout or
// stderr, so that the next line starts at the left margin (the next Show draws it again). The
// destructor hides it, so no progress line outlives the command. Main thread only.
#pragma once

#include <cstddef>
#include <string>

class TProgress {
public:
    // What: the counted units, plural ("players"); Total: how many there are. Fd: the stream
    // the line goes to (stderr), checked once with isatty.
    TProgress(std::string Command, std::string What, std::size_t Total, int Fd = 2);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // "NAME: COMMAND: Done of Total WHAT" in place of the line shown before.
    void Show(std::size_t Done);
    // Clears the line, when one is shown.
    void Hide();

private:
    void Write(const std::string& Bytes) const;
    std::string Command, What;
    std::size_t Total;
    int Fd;
    bool Terminal;
    bool Shown = false;
    std::size_t Last = 0;
};
