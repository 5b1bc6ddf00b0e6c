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

// Makes the calling thread yield to the process's other threads when the CPUs are busy: its
// nice value raised by Steps (Linux keeps one for each thread), so that the scheduler gives it
// a share of about 1.25^-Steps of theirs while they want the CPU, and all it wants when they do
// not. For work in the background (the recording's encoder). False when it could not be done;
// nothing else changes then.
bool LowerThisThreadsPriority(int Steps);

} // namespace platform
