// Process-wide settings that both programs make first thing in main, before any thread starts,
// and what the process may use of the machine.
#pragma once

namespace platform {

// - SIGXFSZ is ignored: a write stopped by a file-size limit (RLIMIT_FSIZE) then fails with
//   EFBIG and is reported as any failed write ("Unable to write NAME: File too large").
// - TZ, when unset, is set to ":/etc/localtime", the zone the C library uses then anyway. With
//   TZ unset the C library checks /etc/localtime again on every local-time conversion, and
//   libzip converts the time of each entry of a ZIP archive it opens: 300,000 entries cost
//   300,000 stat calls, most of a second. A zone the user set is kept.
void PrepareProcess();

// The CPUs this process may run on (its affinity mask; 1 when that cannot be read).
int UsableCpus();

// Puts the calling thread in Linux's idle scheduling class (SCHED_IDLE, which any thread may
// choose for itself, for good: it cannot come back without privilege). It runs on a CPU that no
// other thread wants, and a thread that wakes takes that CPU from it at once; on CPUs that are
// never idle it gets next to nothing. For work in the background that must not slow the rest
// (the recording's encoder): at the lowest nice value instead (19), a woken thread may wait up
// to a scheduler tick for the CPU, and the frame benchmark's recorded frames took 10 % longer.
// False when it could not be done; nothing changes then.
bool RunThisThreadInTheBackground();

} // namespace platform
