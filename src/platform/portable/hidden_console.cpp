#include "platform/hidden_console.h"

// Only Windows gives a console program a window of its own.
void run_without_console_window(QProcess &) {}
