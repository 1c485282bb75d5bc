#include "platform/desktop_hooks.h"
#include "platform/linux/dbus_launcher_entry.h"
#include "platform/linux/dbus_sleep_inhibitor.h"

#include <QApplication>
#include <QWidget>

namespace {

// A free desktop reached over the session bus: the power management service keeps the computer
// awake, the launcher entry of the program's .desktop file shows the progress.
class DBusDesktopHooks final : public DesktopHooks
{
public:
    void keep_awake(bool awake) override
    {
        if (!inhibitor_)
            inhibitor_ = std::make_unique<DBusSleepInhibitor>(QDBusConnection::sessionBus());
        if (awake)
            inhibitor_->inhibit();
        else
            inhibitor_->release();
    }

    void request_attention(QWidget *window) override { QApplication::alert(window); }

    void show_progress(QWidget *, double percent) override
    {
        launcher_entry().show_progress(percent / 100.0);
    }

    void hide_progress(QWidget *) override { launcher_entry().hide_progress(); }

private:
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
};

} // namespace

std::unique_ptr<DesktopHooks> make_system_desktop_hooks()
{
    return std::make_unique<DBusDesktopHooks>();
}
