#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusPendingCallWatcher;

// Holds off sleep through the desktop's power management service on the session bus
// (org.freedesktop.PowerManagement.Inhibit), when one is there. Calls never block the window:
// they go out asynchronously, and a release asked for before the cookie arrives, or the
// inhibitor's end before it arrives, gives the cookie back when it does.
class DBusSleepInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit DBusSleepInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DBusSleepInhibitor() override;

    void inhibit();
    void release();

private:
    QDBusConnection bus_;
    bool wanted_ = false;
    // The request whose cookie is still on its way.
    QDBusPendingCallWatcher *pending_ = nullptr;
    std::optional<uint> cookie_;
};
