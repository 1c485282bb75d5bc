#include "app/throttle.h"

#include <QTest>

using namespace std::chrono_literals;

class TestThrottle : public QObject
{
    Q_OBJECT
private slots:
    void requests_within_the_interval_fold_into_one_run();
    void flush_and_cancel_end_the_interval();
};

// Timers fire only once the test returns to the event loop, so every request made before that
// falls within the interval, however busy the machine.
void TestThrottle::requests_within_the_interval_fold_into_one_run()
{
    int state = 1;
    QList<int> seen;
    Throttle throttle(
        20ms, [&] { seen << state; }, this);

    throttle.request();
    QCOMPARE(seen, QList<int>{1});
    for (const int next : {2, 3, 4, 5}) {
        state = next;
        throttle.request();
    }
    QCOMPARE(seen, QList<int>{1});
    QTRY_COMPARE(seen, (QList<int>{1, 5}));
}

void TestThrottle::flush_and_cancel_end_the_interval()
{
    int runs = 0;
    Throttle throttle(
        1h, [&] { ++runs; }, this);
    throttle.request();
    throttle.request();
    QCOMPARE(runs, 1);
    throttle.flush(); // runs the folded request
    QCOMPARE(runs, 2);
    throttle.flush(); // nothing folded, nothing to run
    QCOMPARE(runs, 2);
    throttle.request();
    throttle.request();
    QCOMPARE(runs, 3);
    throttle.cancel(); // forgets the folded request
    throttle.flush();
    QCOMPARE(runs, 3);
    throttle.request();
    QCOMPARE(runs, 4);
}

QTEST_GUILESS_MAIN(TestThrottle)
#include "test_throttle.moc"
