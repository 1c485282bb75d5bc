#include "platform/desktop_hooks.h"
#include "platform/linux/dbus_sleep_inhibitor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

// Stands in for the desktop's power management service and records what it is asked. With
// hold_cookies it answers an Inhibit only when told to, as a slow service would.
class FakePowerManagement : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    QStringList calls;
    uint next_cookie = 41;
    bool hold_cookies = false;

    // Answers the Inhibit request that hold_cookies kept waiting.
    bool send_held_cookie()
    {
        return held_reply.type() == QDBusMessage::ReplyMessage && held_reply_bus->send(held_reply);
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls << QString("Inhibit %1 %2").arg(application, reason);
        const uint cookie = ++next_cookie;
        if (hold_cookies) {
            setDelayedReply(true);
            held_reply = message().createReply(cookie);
            held_reply_bus.emplace(connection());
        }
        return cookie;
    }
    void UnInhibit(uint cookie) { calls << QString("UnInhibit %1").arg(cookie); }

private:
    QDBusMessage held_reply;
    std::optional<QDBusConnection> held_reply_bus;
};

// Listens for launcher entry updates on the bus and records them: "{uri} {progress} {visible}".
class LauncherEntryWatcher : public QObject
{
    Q_OBJECT
public:
    explicit LauncherEntryWatcher(QDBusConnection bus)
    {
        connected = bus.connect({},
                                {},
                                "com.canonical.Unity.LauncherEntry",
                                "Update",
                                this,
                                SLOT(updated(QString, QVariantMap)));
    }
    bool connected = false;
    QStringList updates;

public slots:
    void updated(const QString &uri, const QVariantMap &properties)
    {
        QString line = uri;
        if (properties.contains("progress"))
            line += ' ' + QString::number(properties["progress"].toDouble());
        line += properties["progress-visible"].toBool() ? " shown" : " hidden";
        updates << line;
    }
};

class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void inhibits_and_releases();
    void release_follows_a_late_cookie_data();
    void release_follows_a_late_cookie();
    void destroyed_while_holding_gives_it_back();
    void without_the_service_it_recovers_when_one_appears();
    void system_hooks_reach_the_session_bus();

private:
    QDBusConnection connect_as(const QString &name)
    {
        return QDBusConnection::connectToBus(address, name);
    }

    QProcess bus_daemon;
    QString address;
    std::unique_ptr<FakePowerManagement> service;
};

void TestDesktop::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    QVERIFY2(!daemon.isEmpty(), "dbus-daemon is needed to start a session bus");
    bus_daemon.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QVERIFY(bus_daemon.waitForReadyRead(10'000));
    address = QString::fromUtf8(bus_daemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // The program's own hooks find the session bus the usual way.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    QGuiApplication::setDesktopFileName("tavrin");
}

void TestDesktop::cleanupTestCase()
{
    bus_daemon.kill();
    bus_daemon.waitForFinished();
}

void TestDesktop::init()
{
    service = std::make_unique<FakePowerManagement>();
    QDBusConnection bus = connect_as("service");
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerObject("/org/freedesktop/PowerManagement/Inhibit",
                               service.get(),
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.PowerManagement"));
}

void TestDesktop::cleanup()
{
    QDBusConnection bus = connect_as("service");
    bus.unregisterService("org.freedesktop.PowerManagement");
    bus.unregisterObject("/org/freedesktop/PowerManagement/Inhibit");
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("client");
}

void TestDesktop::inhibits_and_releases()
{
    DBusSleepInhibitor inhibitor(connect_as("client"));
    inhibitor.inhibit();
    QTRY_COMPARE(service->calls, QStringList{"Inhibit Tavrin ממיר סרטונים"});
    inhibitor.inhibit(); // already held: no second request
    inhibitor.release();
    QTRY_COMPARE(service->calls, QStringList({"Inhibit Tavrin ממיר סרטונים", "UnInhibit 42"}));
    inhibitor.release();
    inhibitor.inhibit();
    inhibitor.release();
    // Waiting for the last call keeps it from reaching the next case's service.
    QTRY_COMPARE(service->calls,
                 QStringList({"Inhibit Tavrin ממיר סרטונים",
                              "UnInhibit 42",
                              "Inhibit Tavrin ממיר סרטונים",
                              "UnInhibit 43"}));
}

void TestDesktop::release_follows_a_late_cookie_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("released") << false;
    QTest::newRow("destroyed") << true;
}

// The inhibition is given up, by a release or by the inhibitor's end, while the service has not
// answered yet: the cookie is given back when it arrives.
void TestDesktop::release_follows_a_late_cookie()
{
    QFETCH(bool, destroyed);
    service->hold_cookies = true;
    auto inhibitor = std::make_unique<DBusSleepInhibitor>(connect_as("client"));
    inhibitor->inhibit();
    QTRY_COMPARE(service->calls, QStringList{"Inhibit Tavrin ממיר סרטונים"});
    if (destroyed)
        inhibitor.reset();
    else
        inhibitor->release();
    QVERIFY(service->send_held_cookie());
    QTRY_COMPARE(service->calls, QStringList({"Inhibit Tavrin ממיר סרטונים", "UnInhibit 42"}));
}

// Whether its cookie has arrived by the inhibitor's end or not, the inhibition is given back.
void TestDesktop::destroyed_while_holding_gives_it_back()
{
    {
        DBusSleepInhibitor inhibitor(connect_as("client"));
        inhibitor.inhibit();
        QTRY_COMPARE(service->calls, QStringList{"Inhibit Tavrin ממיר סרטונים"});
    }
    QTRY_COMPARE(service->calls, QStringList({"Inhibit Tavrin ממיר סרטונים", "UnInhibit 42"}));
}

// A request that finds no service must not leave the inhibitor stuck: once a service is there,
// the next batch's request reaches it.
void TestDesktop::without_the_service_it_recovers_when_one_appears()
{
    cleanup();
    DBusSleepInhibitor inhibitor(connect_as("client"));
    inhibitor.inhibit();
    inhibitor.release();
    // The bus answers the request with an error; a round trip on the same bus comes after it.
    QDBusConnection client = connect_as("client");
    QVERIFY(client
                .call(QDBusMessage::createMethodCall("org.freedesktop.DBus",
                                                     "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus",
                                                     "GetId"))
                .type()
            == QDBusMessage::ReplyMessage);
    QTest::qWait(100); // for the error reply to be handled

    init();
    inhibitor.inhibit();
    QTRY_COMPARE(service->calls, QStringList{"Inhibit Tavrin ממיר סרטונים"});
    inhibitor.release();
    QTRY_COMPARE(service->calls, QStringList({"Inhibit Tavrin ממיר סרטונים", "UnInhibit 42"}));
}

// The hooks the program itself uses, on the session bus: keeping awake goes to the power
// management service, progress to the launcher entry of tavrin.desktop.
void TestDesktop::system_hooks_reach_the_session_bus()
{
    LauncherEntryWatcher watcher(connect_as("watcher"));
    QVERIFY(watcher.connected);
    QWidget window;
    const std::unique_ptr<DesktopHooks> hooks = make_system_desktop_hooks();

    hooks->keep_awake(true);
    QTRY_COMPARE(service->calls, QStringList{"Inhibit Tavrin ממיר סרטונים"});
    hooks->show_progress(&window, 0);
    hooks->show_progress(&window, 50);
    hooks->hide_progress(&window);
    QTRY_COMPARE(watcher.updates,
                 QStringList({"application://tavrin.desktop 0 shown",
                              "application://tavrin.desktop 0.5 shown",
                              "application://tavrin.desktop hidden"}));
    hooks->keep_awake(false);
    QTRY_COMPARE(service->calls, QStringList({"Inhibit Tavrin ממיר סרטונים", "UnInhibit 42"}));
    QDBusConnection::disconnectFromBus("watcher");
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
