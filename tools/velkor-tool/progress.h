// A one-line progress count for velkor-tool's long commands ("velkor-tool: check: 12 of 64
// files"), drawn on stderr and rewritten in place (carriage return, then the line cleared to
// its end) only when stderr is a terminal; on a pipe or a file it writes nothing at all, so a
// script sees the command's output exactly as without it.
//
// Use: one TProgress for the command's run; Show(done) before each unit of work; Hide() before
// writing anything else to stdout or stderr, so that the next line starts at the left margin
// (a later Show draws it again). The destructor hides it, so no progress line outlives the
// command. Main thread only.
//
// The line is drawn only when the count or the total has changed since it was last drawn, or it
// was hidden, and then at most once every RedrawInterval, except for the first unit (0) and the
// last (Total - 1), which are always drawn: thousands of quick units cost the terminal a few
// lines a second, not two each.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class TProgress {
public:
    static constexpr std::chrono::milliseconds RedrawInterval{50};

    // What: the counted units, plural ("players"); Total: how many there are. Fd: the stream
    // the line goes to (stderr), checked once with isatty.
    TProgress(std::string Command, std::string What, std::size_t Total, int Fd = 2);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // "NAME: COMMAND: Done of Total WHAT" in place of the line shown before.
    void Show(std::size_t Done);
    // A new Total, for a count that grows while it runs; drawn at the next Show.
    void SetTotal(std::size_t Total);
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
    std::chrono::steady_clock::time_point Drawn{}; // when the line was last drawn; never: epoch
};
