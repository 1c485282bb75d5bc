#pragma once

// Gives every window the program's icon. Needs a QGuiApplication.
void set_program_window_icon();
