#include "app/summary.h"
#include "conversion/batch.h"

#include <QTest>

class TestSummary : public QObject
{
    Q_OBJECT
private slots:
    void summary_texts_data();
    void summary_texts();
};

void TestSummary::summary_texts_data()
{
    QTest::addColumn<BatchReport>("report");
    QTest::addColumn<bool>("is_warning");
    QTest::addColumn<QString>("text");

    QTest::newRow("all converted") << BatchReport{3, 3, {}, false} << false
                                   << QString("התהליך הסתיים בהצלחה!\n\nהומרו: 3 מתוך 3 סרטונים.");
    QTest::newRow("one failed")
        << BatchReport{2, 3, {"b.mp4"}, false} << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 2 מתוך 3 סרטונים.\n\nלא הומרו:\nb.mp4");
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString("f%1.mp4").arg(i);
    QTest::newRow("more than ten failed, converter missing")
        << BatchReport{0, 12, twelve, true} << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך 12 סרטונים.\n\nלא הומרו:\n"
                   + twelve.first(10).join('\n')
                   + "\nועוד 2 קבצים\n\nלא ניתן להפעיל את ffmpeg. ודאו שהוא מותקן.");
    QTest::newRow("names with percent signs stay literal")
        << BatchReport{0, 1, {"%1 %2.mp4"}, false} << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך 1 סרטונים.\n\nלא הומרו:\n%1 %2.mp4");
}

void TestSummary::summary_texts()
{
    QFETCH(BatchReport, report);
    QFETCH(bool, is_warning);
    QFETCH(QString, text);
    const SummaryMessage message = summary_message(report);
    QCOMPARE(message.title, QString("סיום המרה קבוצתית"));
    QCOMPARE(message.is_warning, is_warning);
    QCOMPARE(message.text, text);
}

QTEST_GUILESS_MAIN(TestSummary)
#include "test_summary.moc"
