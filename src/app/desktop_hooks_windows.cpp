#include "app/desktop_hooks.h"
#include "app/keep_awake_win.h"
#include "app/taskbar_progress_win.h"

#include <QApplication>
#include <QWidget>

namespace {

class WindowsDesktopHooks final : public DesktopHooks
{
public:
    void keep_awake(bool awake) override { set_system_kept_awake(awake); }

    void request_attention(QWidget *window) override { QApplication::alert(window); }

    // Best effort: a taskbar that refuses the change leaves the batch as it is.
    void show_progress(QWidget *window, double percent) override
    {
        set_taskbar_progress(reinterpret_cast<HWND__ *>(window->winId()), percent / 100.0);
    }

    void hide_progress(QWidget *window) override
    {
        clear_taskbar_progress(reinterpret_cast<HWND__ *>(window->winId()));
    }
};

} // namespace

std::unique_ptr<DesktopHooks> make_system_desktop_hooks()
{
    return std::make_unique<WindowsDesktopHooks>();
}
