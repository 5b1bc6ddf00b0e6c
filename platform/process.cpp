#include "platform/process.h"

#include <csignal>
#include <cstdlib>

namespace platform {

void PrepareProcess() {
    std::signal(SIGXFSZ, SIG_IGN);
    ::setenv("TZ", ":/etc/localtime", 0); // 0: a zone already set stays
}

} // namespace platform
