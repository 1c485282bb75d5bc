#pragma once

// Ends the program with `status` once everything it owns has been put away: the window, the batch
// and its converter, the download. Everything the program must do on its way out happens before.
[[noreturn]] void end_program(int status);
