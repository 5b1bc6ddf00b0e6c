#include "platform/process.h"

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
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

bool LowerThisThreadsPriority(int Steps) {
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return false;
    return setpriority(PRIO_PROCESS, thread, std::min(nice + Steps, 19)) == 0;
}

} // namespace platform
