#pragma once

#include <sys/types.h>

// For a child between fork and exec, so only async-signal-safe calls: has the kernel kill it with
// SIGKILL when the thread of `parent` that forked it ends, and ends it at once when `parent` is
// already gone, since then no signal would ever come.
void die_with_parent(pid_t parent);
