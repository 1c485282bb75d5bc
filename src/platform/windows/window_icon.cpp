#include "platform/window_icon.h"

// Every window already has the executable's own icon.
void set_program_window_icon() {}
