#include "app/desktop_hooks.h"

#include <QApplication>
#include <QWidget>

#ifdef Q_OS_WIN
#include "app/keep_awake_win.h"
#include "app/taskbar_progress_win.h"
#elif defined(TAVRIN_HAVE_DBUS)
#include "app/dbus_launcher_entry.h"
#include "app/dbus_sleep_inhibitor.h"
#endif

namespace {

class SystemDesktopHooks final : public DesktopHooks
{
public:
    void keep_awake(bool awake) override
    {
#ifdef Q_OS_WIN
        set_system_kept_awake(awake);
#elif defined(TAVRIN_HAVE_DBUS)
        if (!inhibitor_)
            inhibitor_ = std::make_unique<DBusSleepInhibitor>(QDBusConnection::sessionBus());
        if (awake)
            inhibitor_->inhibit();
        else
            inhibitor_->release();
#else
        Q_UNUSED(awake);
#endif
    }

    void request_attention(QWidget *window) override
    {
        QApplication::alert(window);
    }

    void show_progress(QWidget *window, double percent) override
    {
#ifdef Q_OS_WIN
        // Best effort: a taskbar that refuses the change leaves the batch as it is.
        set_taskbar_progress(reinterpret_cast<HWND__ *>(window->winId()), percent / 100.0);
#elif defined(TAVRIN_HAVE_DBUS)
        Q_UNUSED(window);
        launcher_entry().show_progress(percent / 100.0);
#else
        Q_UNUSED(window);
        Q_UNUSED(percent);
#endif
    }

    void hide_progress(QWidget *window) override
    {
#ifdef Q_OS_WIN
        clear_taskbar_progress(reinterpret_cast<HWND__ *>(window->winId()));
#elif defined(TAVRIN_HAVE_DBUS)
        Q_UNUSED(window);
        launcher_entry().hide_progress();
#else
        Q_UNUSED(window);
#endif
    }

private:
#if !defined(Q_OS_WIN) && defined(TAVRIN_HAVE_DBUS)
    // The session bus is reached only once a batch needs it, not while the window starts.
    DBusLauncherEntry &launcher_entry()
    {
        if (!launcher_entry_) {
            launcher_entry_ = std::make_unique<DBusLauncherEntry>(QDBusConnection::sessionBus(),
                                                                  QGuiApplication::desktopFileName()
                                                                      + QStringLiteral(".desktop"));
        }
        return *launcher_entry_;
    }

    std::unique_ptr<DBusSleepInhibitor> inhibitor_;
    std::unique_ptr<DBusLauncherEntry> launcher_entry_;
#endif
};

} // namespace

std::unique_ptr<DesktopHooks> make_system_desktop_hooks()
{
    return std::make_unique<SystemDesktopHooks>();
}
