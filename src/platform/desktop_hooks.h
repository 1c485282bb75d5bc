#pragma once

#include <memory>

class QWidget;

// What a batch asks of the desktop around the window; tests hand in a recording double.
class DesktopHooks
{
public:
    virtual ~DesktopHooks() = default;
    // While awake is on, the computer does not go to sleep on its own.
    virtual void keep_awake(bool awake) = 0;
    // Makes the window's taskbar entry ask for the user's attention.
    virtual void request_attention(QWidget *window) = 0;
    // Shows how far a batch has come, 0 to 100, on the window's taskbar entry.
    virtual void show_progress(QWidget *window, double percent) = 0;
    // Takes the progress off the taskbar entry.
    virtual void hide_progress(QWidget *window) = 0;
};

// Does nothing: for a window with no desktop around it, and the base of a system's hooks for what
// that system cannot do.
class NoDesktopHooks : public DesktopHooks
{
public:
    void keep_awake(bool) override {}
    void request_attention(QWidget *) override {}
    void show_progress(QWidget *, double) override {}
    void hide_progress(QWidget *) override {}
};

// The hooks of the system the program runs on, one file for each kind of system; on a desktop
// without a way to keep the computer awake or to show progress, that part quietly does nothing.
std::unique_ptr<DesktopHooks> make_system_desktop_hooks();
