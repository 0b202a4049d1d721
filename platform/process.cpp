#include "platform/process.h"

#include <sys/resource.h>

namespace platform {
bool raiseProcessPriority()
{
    // "Above normal" on a nice scale; an unprivileged user may be refused.
    return setpriority(PRIO_PROCESS, 0, -5) == 0;
}
}  // namespace platform
