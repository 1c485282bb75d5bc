#include "platform/process_lifetime.h"

#include "platform/logging.h"
#include "platform/windows/processes.h"

void bind_children_to_program()
{
    if (const unsigned long error = join_kill_on_close_job())
        qCWarning(lcPlatform) << "converters may outlive the program: no job object, error"
                              << error;
}

// The job object that bind_children_to_program joined takes in every process as it starts.
void bind_to_program(QProcess &) {}
