#include "platform/linux/parent_death.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

void die_with_parent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl; the child then belongs to another process.
    if (getppid() != parent)
        _exit(127);
}
