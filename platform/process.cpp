/*
 * Sets process-wide signal and time-zone behaviour and wraps Linux scheduler calls, keeping no
 * state of its own.
 */
#include "platform/process.h"

#include <csignal>
#include <cstdlib>

#include <sched.h>
#include <unistd.h>

namespace platform {

void PrepareProcess() {
    std::signal(SIGXFSZ, SIG_IGN);
    ::setenv("TZ", ":/etc/localtime", 0); // 0: a zone already set stays
}

int UsableCpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    return CPU_COUNT(&cpus);
}

bool RunThisThreadInTheBackground() {
    // SCHED_IDLE requires static priority 0, which the empty braces give; any other value fails
    // with EINVAL.
    const sched_param none{};
    return sched_setscheduler(static_cast<pid_t>(gettid()), SCHED_IDLE, &none) == 0;
}

} // namespace platform
