#include "platform/desktop_hooks.h"
#include "platform/windows/keep_awake.h"
#include "platform/windows/taskbar_progress.h"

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
