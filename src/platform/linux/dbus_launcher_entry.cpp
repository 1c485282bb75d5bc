/*
 * Broadcasts the taskbar entry's state as a map of properties, sent with the application's URI so
 * that listeners can tell whose entry it is.
 */
#include "platform/linux/dbus_launcher_entry.h"

#include <QDBusMessage>
#include <QVariantMap>

using namespace Qt::StringLiterals;

DBusLauncherEntry::DBusLauncherEntry(const QDBusConnection &bus, const QString &desktop_file)
    : bus_(bus)
    , application_uri_(u"application://"_s + desktop_file)
{}

void DBusLauncherEntry::show_progress(double fraction)
{
    // The fraction goes out unscaled, 0 to 1: 45 percent is 0.45.
    update({{u"progress"_s, fraction}, {u"progress-visible"_s, true}});
}

void DBusLauncherEntry::hide_progress()
{
    update({{u"progress-visible"_s, false}});
}

void DBusLauncherEntry::update(const QVariantMap &properties)
{
    // Without a bus the update is dropped, not kept for later.
    if (!bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(u"/com/canonical/unity/launcherentry/tavrin"_s,
                                                     u"com.canonical.Unity.LauncherEntry"_s,
                                                     u"Update"_s);
    signal << application_uri_ << properties;
    bus_.send(signal);
}
