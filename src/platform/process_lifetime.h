#pragma once

class QProcess;

// Once at start-up, before the first converter starts. On Windows the program joins a job object
// that ends every process it starts when the program ends, however it ends; elsewhere each
// converter is bound as it starts (see bind_to_program).
void bind_children_to_program();

// Makes the process, once started, end together with the program. On Linux the kernel kills it
// when the thread that started it ends, not the program: that thread must outlive the process.
void bind_to_program(QProcess &process);
