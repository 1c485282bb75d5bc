#include "platform/process_lifetime.h"

#include "platform/linux/parent_death.h"

#include <QProcess>

#include <unistd.h>

// Each converter is bound as it starts instead.
void bind_children_to_program() {}

void bind_to_program(QProcess &process)
{
    process.setChildProcessModifier([parent = getpid()] { die_with_parent(parent); });
}
