#include "platform/program_exit.h"

#include <cstdio>
#include <cstdlib>

// A search left behind in a slow listing may still be at work: running the static destructors
// under it would free the tables it reads (the video endings among them). Nothing is left to do by
// now but write out what the C library still holds, so the process ends without that teardown, as
// on Windows.
void end_program(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}
