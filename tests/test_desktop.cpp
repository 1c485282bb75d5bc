#include "app/dbus_sleep_inhibitor.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Stands in for the desktop's power management service and records what it is asked.
class FakePowerManagement : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    QStringList calls;
    uint next_cookie = 41;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls << QString("Inhibit %1 %2").arg(application, reason);
        return ++next_cookie;
    }
    void UnInhibit(uint cookie) { calls << QString("UnInhibit %1").arg(cookie); }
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
    void release_before_the_cookie_arrives();
    void without_the_service_nothing_happens();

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
    if (daemon.isEmpty())
        QSKIP("no dbus-daemon to start a session bus with");
    bus_daemon.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QVERIFY(bus_daemon.waitForReadyRead(10'000));
    address = QString::fromUtf8(bus_daemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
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
    QTRY_COMPARE(service->calls.size(), 3);
    QCOMPARE(service->calls.last(), QString("Inhibit Tavrin ממיר סרטונים"));
}

void TestDesktop::release_before_the_cookie_arrives()
{
    {
        DBusSleepInhibitor inhibitor(connect_as("client"));
        inhibitor.inhibit();
        inhibitor.release();
        QTRY_COMPARE(service->calls, QStringList({"Inhibit Tavrin ממיר סרטונים", "UnInhibit 42"}));
        inhibitor.inhibit();
        QTRY_COMPARE(service->calls.size(), 3);
    }
    // Destroyed while holding the inhibition: it is given back.
    QTRY_COMPARE(service->calls.last(), QString("UnInhibit 43"));
}

void TestDesktop::without_the_service_nothing_happens()
{
    cleanup();
    DBusSleepInhibitor inhibitor(connect_as("client"));
    inhibitor.inhibit();
    inhibitor.release();
    inhibitor.inhibit();
    QTest::qWait(200);
    QVERIFY(service->calls.isEmpty());
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
