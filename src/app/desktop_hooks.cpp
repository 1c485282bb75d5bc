#include "app/desktop_hooks.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include "app/keep_awake_win.h"
#elif defined(TAVRIN_HAVE_DBUS)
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
        // The session bus is reached only once a batch needs it, not while the window starts.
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

private:
#if !defined(Q_OS_WIN) && defined(TAVRIN_HAVE_DBUS)
    std::unique_ptr<DBusSleepInhibitor> inhibitor_;
#endif
};

} // namespace

std::unique_ptr<DesktopHooks> make_system_desktop_hooks()
{
    return std::make_unique<SystemDesktopHooks>();
}
