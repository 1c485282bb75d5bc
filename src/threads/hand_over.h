#pragma once

// Marks where one thread hands what it wrote to another through Qt: the event queue, a thread's
// end. Qt orders these with locks inside its own library, which ThreadSanitizer cannot see, so it
// would take the receiving thread's first look for a race. In other builds the marks are nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

// Everything this thread wrote so far is handed over with `token`.
inline void mark_handed_over([[maybe_unused]] void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}

// This thread now sees everything handed over with `token`.
inline void mark_taken_over([[maybe_unused]] void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}
