#include "progress.h"

#include "platform/messages.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <utility>

TProgress::TProgress(std::string Command_, std::string What_, std::size_t Total_, int Fd_)
    : Command(std::move(Command_)), What(std::move(What_)), Total(Total_), Fd(Fd_),
      Terminal(::isatty(Fd_) == 1) {}

TProgress::~TProgress() {
    Hide();
}

void TProgress::Show(std::size_t Done) {
    if (!Terminal || (Shown && Done == Last)) return;
    const auto now = std::chrono::steady_clock::now();
    const bool edge = Done == 0 || Done + 1 >= Total;
    if (!edge && now - Drawn < RedrawInterval) return;
    Drawn = now;
    Last = Done;
    Shown = true;
    // Erase to the end of the line (ECMA-48 EL), so a shorter line leaves nothing behind.
    Write("\r" + platform::ProgramName() + ": " + Command + ": " + std::to_string(Done) + " of " +
          std::to_string(Total) + " " + What + "\x1b[K");
}

void TProgress::SetTotal(std::size_t Total_) {
    if (Total_ == Total) return;
    Total = Total_;
    Last = static_cast<std::size_t>(-1); // no count: the next Show draws the line again
}

void TProgress::Hide() {
    if (!Shown) return;
    Shown = false;
    Write("\r\x1b[K");
}

void TProgress::Write(const std::string& Bytes) const {
    // Whatever the streams hold goes out first, so it is never drawn over.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    platform::WriteWhole(Fd, Bytes);
}
