#include "app/dbus_sleep_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

const QString SERVICE = u"org.freedesktop.PowerManagement"_s;
const QString PATH = u"/org/freedesktop/PowerManagement/Inhibit"_s;
const QString INTERFACE = u"org.freedesktop.PowerManagement.Inhibit"_s;

} // namespace

DBusSleepInhibitor::DBusSleepInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus_(bus)
{}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    if (cookie_)
        send_release(*cookie_);
}

void DBusSleepInhibitor::inhibit()
{
    wanted_ = true;
    if (cookie_ || waiting_for_cookie_ || !bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, u"Inhibit"_s);
    call << u"Tavrin"_s << u"ממיר סרטונים"_s;
    waiting_for_cookie_ = true;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        waiting_for_cookie_ = false;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            return;
        if (wanted_)
            cookie_ = reply.value();
        else
            send_release(reply.value());
    });
}

void DBusSleepInhibitor::release()
{
    wanted_ = false;
    if (!cookie_)
        return;
    send_release(*cookie_);
    cookie_.reset();
}

void DBusSleepInhibitor::send_release(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, u"UnInhibit"_s);
    call << cookie;
    bus_.send(call);
}
