#pragma once

struct HWND__;

// Shows a batch's progress on the window's taskbar button (ITaskbarList3), 0 to 1, or takes it
// off. Called on the thread that owns the window, where COM is already set up. Each answers whether
// the taskbar took the change: false without a window or a taskbar to talk to.
bool set_taskbar_progress(HWND__ *window, double fraction);
bool clear_taskbar_progress(HWND__ *window);
