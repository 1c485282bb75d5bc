#pragma once

struct _STARTUPINFOW;

// Makes a console program started with this start-up information run without a visible window.
void hide_console_window(_STARTUPINFOW *startup_info);
