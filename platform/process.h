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

// Gives the calling thread the lowest priority of the normal scheduling class, nice 19 (Linux
// keeps a nice value for each thread; any thread may lower its own): it runs on a CPU no other
// thread wants, and gets a share of about 1.5 % of one that others want. For work in the
// background that must not slow the rest (the recording's encoder). (The idle class,
// SCHED_IDLE, did no clearly better in the frame benchmark, within the machine's own spread,
// and gave the encoder next to nothing on a machine kept busy by other programs: most frames
// dropped.) False when it could not be done; nothing changes then.
bool RunThisThreadInTheBackground();

} // namespace platform
