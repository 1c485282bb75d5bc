#include "threads/owned_thread.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Work that ignores the stop flag until the test lets it go, as a listing blocked in the system.
struct Latch
{
    std::mutex guard;
    std::condition_variable changed;
    bool released = false;

    void wait()
    {
        std::unique_lock lock(guard);
        changed.wait(lock, [this] { return released; });
    }
    void release()
    {
        std::lock_guard lock(guard);
        released = true;
        changed.notify_all();
    }
};

} // namespace

class TestOwnedThread : public QObject
{
    Q_OBJECT
private slots:
    void thread_left_behind_goes_once_it_ends();
    void thread_waited_to_its_end_is_waited_for_data();
    void thread_waited_to_its_end_is_waited_for();
};

// A thread still blocked when the brief wait is over is left behind, still running; once its work
// ends, it is deleted, not kept for the rest of the program.
void TestOwnedThread::thread_left_behind_goes_once_it_ends()
{
    // The work's own share of the latch, which a failed check leaves it blocked on no longer.
    const auto latch = std::make_shared<Latch>();
    const auto release_on_the_way_out = qScopeGuard([latch] { latch->release(); });
    auto owned = std::make_unique<OwnedThread>(QStringLiteral("test blocked"),
                                               [latch](const OwnedThread::StopFlag &) {
                                                   latch->wait();
                                               });
    owned->start();
    QTRY_VERIFY(owned->running());
    const QThread *thread = owned->thread();
    QSignalSpy destroyed(thread, &QObject::destroyed);
    owned->close(QDeadlineTimer(20));
    QVERIFY(!owned->running());
    QVERIFY(thread->isRunning());
    QCOMPARE(destroyed.size(), 0);

    latch->release();
    QTRY_COMPARE(destroyed.size(), 1);
}

void TestOwnedThread::thread_waited_to_its_end_is_waited_for_data()
{
    QTest::addColumn<bool>("awaited_the_system_before");
    QTest::newRow("slow to stop") << false;
    QTest::newRow("slow to stop after a quick call the system might have held up") << true;
}

// A thread waited for to its end, unless awaiting the system, is waited for however long its work
// takes to stop: a batch puts its converter and its unfinished file away first. Once out of a call
// the system might have held up, it is no longer taken for awaiting it.
void TestOwnedThread::thread_waited_to_its_end_is_waited_for()
{
    QFETCH(bool, awaited_the_system_before);
    const auto past_the_call = std::make_shared<std::atomic_bool>(false);
    const auto ended = std::make_shared<std::atomic_bool>(false);
    OwnedThread owned(
        QStringLiteral("test slow to stop"),
        [=](const OwnedThread::StopFlag &stop) {
            if (awaited_the_system_before) {
                const OwnedThread::AwaitingTheSystem starting_a_program;
            }
            *past_the_call = true;
            while (!stop)
                QThread::msleep(5);
            // Putting away what it holds takes a while after the stop.
            QThread::msleep(1000);
            *ended = true;
        },
        OwnedThread::AtClose::WaitToEnd);
    owned.start();
    QTRY_VERIFY(*past_the_call);
    owned.close(QDeadlineTimer(20));
    QVERIFY(*ended);
    QVERIFY(!owned.running());
}

QTEST_GUILESS_MAIN(TestOwnedThread)
#include "test_owned_thread.moc"
