#pragma once

struct HWND__;

// Shows a batch's progress on the window's taskbar button (ITaskbarList3), 0 to 1, or takes it
// off. Called on the thread that owns the window, where COM is already set up.
void set_taskbar_progress(HWND__ *window, double fraction);
void clear_taskbar_progress(HWND__ *window);
