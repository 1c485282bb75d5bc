#include "platform/process_lifetime.h"

// Nothing here ties a converter to the program: one whose program dies runs on to its own end.
void bind_children_to_program() {}

void bind_to_program(QProcess &) {}
