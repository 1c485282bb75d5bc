#include "platform/program_exit.h"

#include <cstdlib>

void end_program(int status)
{
    std::exit(status);
}
