#pragma once

class QProcess;

// Makes the console program the process starts run without a window of its own where the system
// would give it one.
void run_without_console_window(QProcess &process);
