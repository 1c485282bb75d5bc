#pragma once

#include <QDBusConnection>

// Shows progress on the program's taskbar or dock entry through the launcher entry signal on the
// session bus (com.canonical.Unity.LauncherEntry), which KDE Plasma's task manager and GNOME's
// Dash to Dock follow. Signals only: nothing waits for an answer.
class DBusLauncherEntry
{
public:
    // `desktop_file` names the program's desktop entry, such as "tavrin.desktop".
    DBusLauncherEntry(const QDBusConnection &bus, const QString &desktop_file);

    void show_progress(double fraction);
    void hide_progress();

private:
    void update(const QVariantMap &properties);

    QDBusConnection bus_;
    QString application_uri_;
};
