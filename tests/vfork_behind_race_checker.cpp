// Linked into the tests of a ThreadSanitizer build only.
//
// QProcess starts a converter with clone(CLONE_VM | CLONE_VFORK): the child runs on the parent's
// memory, thread-local data included, until it replaces itself with the converter. The race
// checker's own clone() treats every clone as a fork and, in the child, turns off its checks for
// the rest of the thread's life, because it believes the child goes on with a copy of a threaded
// process. Sharing the memory, the thread that started the converter is never checked again: a
// batch would go unchecked from its first converter on. A vfork-like clone goes straight to the C
// library instead; the child only sets itself up and runs the converter, as an ordinary vfork
// would.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

namespace {

using Clone = int (*)(int (*)(void *), void *, int, void *, ...);

Clone function_in(void *library)
{
    return reinterpret_cast<Clone>(dlsym(library, "clone"));
}

} // namespace

extern "C" int clone(int (*child)(void *), void *stack, int flags, void *argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto *parent_tid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    auto *child_tid = va_arg(rest, pid_t *);
    va_end(rest);
    static const Clone c_library = function_in(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD));
    static const Clone race_checker = function_in(RTLD_NEXT);
    const bool shares_memory_until_exec = (flags & CLONE_VM) && (flags & CLONE_VFORK);
    return (shares_memory_until_exec
                ? c_library
                : race_checker)(child, stack, flags, argument, parent_tid, tls, child_tid);
}
