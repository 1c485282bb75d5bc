/*
 * Pins the exact Hebrew wording of the status texts for counts and for the time left. In the first
 * pair of functions the rows call the text functions themselves, so the test body merely compares
 * two finished strings; in the second pair the rows hold seconds and the body makes the text. The
 * counts sit where the grammar changes: one has a phrase without a digit, while zero, two and
 * eleven are written as numbers.
 */
#include "app/counts.h"

#include <QTest>

class TestCounts : public QObject
{
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void time_left_data();
    void time_left();
};

void TestCounts::counts_data()
{
    // Holds a finished text, not arguments, which lets one test body serve five functions with
    // different parameters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none found yet") << searching_text(0) << "🔎 מחפש סרטונים… נמצאו 0";
    QTest::newRow("one found") << searching_text(1) << "🔎 מחפש סרטונים… נמצא סרטון אחד";
    QTest::newRow("eleven found") << searching_text(11) << "🔎 מחפש סרטונים… נמצאו 11";
    QTest::newRow("one chosen") << selection_text(1) << "📊 נגרר קובץ אחד בהצלחה!\nמוכן לעבודה.";
    QTest::newRow("two chosen") << selection_text(2) << "📊 נגררו 2 קבצים בהצלחה!\nמוכנים לעבודה.";
    QTest::newRow("eleven chosen")
        << selection_text(11) << "📊 נגררו 11 קבצים בהצלחה!\nמוכנים לעבודה.";
    QTest::newRow("converting the only one")
        << now_converting_text(1, 1, "a.mp4") << "ממיר כעת:\na.mp4";
    QTest::newRow("converting one of two")
        << now_converting_text(1, 2, "a.mp4") << "ממיר כעת (1/2):\na.mp4";
    // A file name that contains %1 must come through unchanged. If the name were put in before the
    // numbers by chained arg() calls, its own %1 would be filled with a number.
    QTest::newRow("converting the last of eleven")
        << now_converting_text(11, 11, "%1 שיעור.mp4") << "ממיר כעת (11/11):\n%1 שיעור.mp4";
    QTest::newRow("one of one") << converted_text(1, 1) << "הומר: סרטון אחד מתוך אחד.";
    QTest::newRow("none of one") << converted_text(0, 1) << "הומרו: 0 מתוך סרטון אחד.";
    QTest::newRow("one of two") << converted_text(1, 2) << "הומר: סרטון אחד מתוך 2.";
    QTest::newRow("two of two") << converted_text(2, 2) << "הומרו: 2 מתוך 2 סרטונים.";
    QTest::newRow("none of eleven") << converted_text(0, 11) << "הומרו: 0 מתוך 11 סרטונים.";
    QTest::newRow("eleven of eleven") << converted_text(11, 11) << "הומרו: 11 מתוך 11 סרטונים.";
    QTest::newRow("one more") << more_files_text(1) << "ועוד קובץ אחד";
    QTest::newRow("two more") << more_files_text(2) << "ועוד 2 קבצים";
    QTest::newRow("eleven more") << more_files_text(11) << "ועוד 11 קבצים";
}

void TestCounts::counts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestCounts::time_left_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0.0 << "⏱️ נותרו שניות ספורות";
    QTest::newRow("below none") << -30.0 << "⏱️ נותרו שניות ספורות";
    // NaN compares false with any limit, so it needs to reach the shortest wording by another way
    // than a plain "less than" test.
    QTest::newRow("not a number") << qQNaN() << "⏱️ נותרו שניות ספורות";
    QTest::newRow("a few") << 9.4 << "⏱️ נותרו שניות ספורות";
    QTest::newRow("ten") << 10.0 << "⏱️ נותרו כ־10 שניות";
    // Seconds go to the nearest five: 43 gives 45, and 57.6 would give 60, which the next row
    // expects as a minute.
    QTest::newRow("seconds to the nearest five") << 43.0 << "⏱️ נותרו כ־45 שניות";
    QTest::newRow("almost a minute") << 57.6 << "⏱️ נותרה כדקה";
    QTest::newRow("a minute and a half") << 95.0 << "⏱️ נותרו כ־2 דקות";
    QTest::newRow("twelve minutes") << 12 * 60 + 20.0 << "⏱️ נותרו כ־12 דקות";
    QTest::newRow("almost an hour") << 59 * 60 + 40.0 << "⏱️ נותרה כשעה";
    QTest::newRow("an hour and twenty")
        << 80 * 60 + 50.0 << "⏱️ נותרו כשעה ו־20 דקות";
    QTest::newRow("two hours") << 2 * 3600 + 100.0 << "⏱️ נותרו כשעתיים";
    // Beside hours, minutes go to the nearest five as well: 6 gives 5, 44 gives 45, and 58 fills
    // up the next hour.
    QTest::newRow("two hours and five")
        << 2 * 3600 + 6 * 60.0 << "⏱️ נותרו כשעתיים ו־5 דקות";
    QTest::newRow("a long night") << 11 * 3600 + 44 * 60.0
                                  << "⏱️ נותרו כ־11 שעות ו־45 דקות";
    QTest::newRow("three hours, rounded up")
        << 2 * 3600 + 58 * 60.0 << "⏱️ נותרו כ־3 שעות";
}

void TestCounts::time_left()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(time_left_text(seconds), text);
}

QTEST_APPLESS_MAIN(TestCounts)
#include "test_counts.moc"
