/*
 * Turns wanting the computer awake into one cookie held at the power service. inhibit() sends a
 * request, and its reply handler either keeps the cookie or, if release() came meanwhile, returns
 * it at once. A pending request and a held cookie never exist together, so release() and the
 * destructor have one thing at most to give back.
 */
#include "platform/linux/dbus_sleep_inhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

const QString SERVICE = u"org.freedesktop.PowerManagement"_s;
const QString PATH = u"/org/freedesktop/PowerManagement/Inhibit"_s;
const QString INTERFACE = u"org.freedesktop.PowerManagement.Inhibit"_s;

void send_release(const QDBusConnection &bus, uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, u"UnInhibit"_s);
    call << cookie;
    bus.send(call);
}

// Nobody waits for this request's cookie any more: the watcher outlives its inhibitor and gives
// the cookie back as soon as it arrives. Should the program end first, leaving the bus ends the
// inhibition at the service.
void release_on_arrival(const QDBusConnection &bus, QDBusPendingCallWatcher *watcher)
{
    // Taken from the inhibitor, which would otherwise delete it as a child, and with it the chance
    // to learn the cookie.
    watcher->setParent(QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bus, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError())
            send_release(bus, reply.value());
    });
}

} // namespace

DBusSleepInhibitor::DBusSleepInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus_(bus)
{}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    if (cookie_)
        send_release(bus_, *cookie_);
    else if (pending_)
        release_on_arrival(bus_, pending_);
}

void DBusSleepInhibitor::inhibit()
{
    wanted_ = true;
    // One request serves repeated calls: inhibit, release, inhibit before the reply sends a single
    // message, and the cookie is then kept.
    if (cookie_ || pending_ || !bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, u"Inhibit"_s);
    call << u"Tavrin"_s << u"ממיר סרטונים"_s;
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, [this] {
        // Deleted later because the watcher is still emitting the signal that runs this handler.
        pending_->deleteLater();
        const QDBusPendingReply<uint> reply = *pending_;
        pending_ = nullptr;
        // With neither cookie nor request left, the next inhibit() asks again.
        if (reply.isError())
            return;
        if (wanted_)
            cookie_ = reply.value();
        else
            send_release(bus_, reply.value());
    });
}

void DBusSleepInhibitor::release()
{
    wanted_ = false;
    // While a request is pending, clearing wanted_ is enough: the reply handler returns the
    // cookie.
    if (!cookie_)
        return;
    send_release(bus_, *cookie_);
    cookie_.reset();
}
