#pragma once

// Puts this program into a new job object that ends every process in it once the last handle to
// the job is closed, which the system does when the program ends, however it ends. Every process
// the program starts afterwards is in the job too. Returns 0, or the system's error code.
unsigned long join_kill_on_close_job();

// Whether a process with this id exists and has not ended.
bool process_exists(unsigned long pid);
