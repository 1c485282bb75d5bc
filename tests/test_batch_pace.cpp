#include "conversion/batch_pace.h"

#include <QTest>

#include <optional>

namespace {

// -1 stands for nothing.
double or_none(std::optional<double> value)
{
    return value.value_or(-1.0);
}

} // namespace

class TestBatchPace : public QObject
{
    Q_OBJECT
private slots:
    void within_a_file_stays_below_its_end();
    void estimates_the_time_left_data();
    void estimates_the_time_left();
    void clock_times_the_batch_and_its_file();
};

// The bar's value is files converted ÷ total × 100: within a file it must stay below the value
// of that file's end, whatever the total.
void TestBatchPace::within_a_file_stays_below_its_end()
{
    QCOMPARE(files_converted(1, 0.0), 0.0);
    QCOMPARE(files_converted(2, 0.5), 1.5);
    const auto percent = [](double files, int total) { return files / double(total) * 100.0; };
    for (const int total : {1, 3, 7, 1000, 100000}) {
        for (const int index : {1, total / 2 + 1, total}) {
            const double file_end = percent(index, total);
            QVERIFY(percent(files_converted(index, 1.0), total) < file_end);
            QVERIFY(percent(files_converted(index, 0.9999), total) < file_end);
            QVERIFY(percent(files_converted(index, 0.0), total) >= percent(index - 1, total));
        }
    }
}

void TestBatchPace::estimates_the_time_left_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("file_fraction"); // -1: the file's length is unknown
    QTest::addColumn<double>("file_seconds");
    QTest::addColumn<double>("batch_seconds");
    QTest::addColumn<double>("seconds_left"); // -1: no estimate
    QTest::newRow("too early") << 1 << 1 << 0.1 << 2.5 << 2.5 << -1.0;
    QTest::newRow("one file, a quarter in 10 s") << 1 << 1 << 0.25 << 10.0 << 10.0 << 30.0;
    QTest::newRow("first of three, the rest at its pace")
        << 1 << 3 << 0.5 << 60.0 << 60.0 << 60.0 + 2 * 120.0;
    QTest::newRow("second of three at its own pace")
        << 2 << 3 << 0.5 << 10.0 << 110.0 << 10.0 + 110.0 / 1.5;
    QTest::newRow("file just begun: the batch's pace") << 2 << 3 << 0.01 << 0.5 << 100.5 << 199.5;
    QTest::newRow("length unknown: the batch's pace") << 3 << 4 << -1.0 << 20.0 << 100.0 << 60.0;
    QTest::newRow("length unknown, slower than the others")
        << 2 << 2 << -1.0 << 90.0 << 120.0 << 0.0;
    QTest::newRow("length unknown, first file") << 1 << 5 << -1.0 << 30.0 << 30.0 << -1.0;
    QTest::newRow("nothing converted yet") << 1 << 2 << 0.0 << 30.0 << 30.0 << -1.0;
    QTest::newRow("beyond belief") << 1 << 100 << 0.0001 << 60.0 << 60.0 << -1.0;
}

void TestBatchPace::estimates_the_time_left()
{
    QFETCH(int, index);
    QFETCH(int, total);
    QFETCH(double, file_fraction);
    QFETCH(double, file_seconds);
    QFETCH(double, batch_seconds);
    QFETCH(double, seconds_left);
    const std::optional<double> fraction = file_fraction < 0 ? std::nullopt
                                                             : std::optional(file_fraction);
    const std::optional<double> estimate = estimate_seconds_left(
        {index, total, fraction, file_seconds, batch_seconds});
    QCOMPARE(or_none(estimate), seconds_left);
}

// The clock goes by the time it is given, not the system's: the batch's pace from when the clock
// was made, the file's from when it began.
void TestBatchPace::clock_times_the_batch_and_its_file()
{
    qint64 now_ms = 50'000;
    BatchClock clock([&] { return now_ms; });
    clock.file_started(1);
    now_ms += 2'900;
    QCOMPARE(or_none(clock.seconds_left(2, 0.5)), -1.0);
    now_ms += 100;
    // A half in 3 s: 3 s more for it, 6 s for the other file.
    QCOMPARE(or_none(clock.seconds_left(2, 0.5)), 9.0);
    now_ms += 3'000;
    clock.file_started(2);
    now_ms += 2'000;
    // The second file, a quarter in 2 s, at its own pace: 6 s more.
    QCOMPARE(or_none(clock.seconds_left(2, 0.25)), 6.0);
    // Its length unknown: the first file's 6 s, of which 2 are gone.
    QCOMPARE(or_none(clock.seconds_left(2)), 4.0);
}

QTEST_APPLESS_MAIN(TestBatchPace)
#include "test_batch_pace.moc"
