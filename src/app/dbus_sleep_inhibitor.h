#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

// Holds off sleep through the desktop's power management service on the session bus
// (org.freedesktop.PowerManagement.Inhibit), when one is there. Calls never block the window:
// they go out asynchronously, and a release asked for before the cookie arrives is carried out
// when it does.
class DBusSleepInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit DBusSleepInhibitor(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DBusSleepInhibitor() override;

    void inhibit();
    void release();

private:
    void send_release(uint cookie);

    QDBusConnection bus_;
    bool wanted_ = false;
    bool waiting_for_cookie_ = false;
    std::optional<uint> cookie_;
};
