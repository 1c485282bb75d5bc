#include "platform/hidden_console.h"

// A console program started here gets no window of its own.
void run_without_console_window(QProcess &) {}
