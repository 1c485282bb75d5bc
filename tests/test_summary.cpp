/*
 * Checks what summary_message makes of a batch report: the title, the text, the warning flag and
 * the reasons behind the details button. The slots work in pairs: one ending in _data fills a
 * table of rows, and Qt Test runs its partner once for each row, where QFETCH reads the columns by
 * name. The first pair pins the whole text of the message, and the other two repeat one entry many
 * times to tell the shortened text from the details, which are not cut. It needs neither a window
 * nor the desktop, so it runs without a GUI application.
 */
#include "app/summary.h"
#include "conversion/batch.h"

// Makes the type known to Qt's meta-type system, because Qt Test stores a column's values by meta
// type and QFETCH reads them back the same way.
Q_DECLARE_METATYPE(FailedFile)
Q_DECLARE_METATYPE(SubtitlesLeftOut)

#include <QTest>

namespace {

// Builds one failure for a row. The defaults describe a converter that ran and gave its own
// reason, so a row for another outcome must pass its own detail, or an empty one, to be rid of the
// default words.
FailedFile failed(const QString &name,
                  ConversionOutcome why = ConversionOutcome::ConverterFailed,
                  const QString &detail = "moov atom not found")
{
    return {name, why, detail};
}

} // namespace

class TestSummary : public QObject
{
    Q_OBJECT
private slots:
    void summary_texts_data();
    void summary_texts();
    void a_reason_for_every_failure_data();
    void a_reason_for_every_failure();
    void a_reason_for_subtitles_left_out_data();
    void a_reason_for_subtitles_left_out();
};

void TestSummary::summary_texts_data()
{
    QTest::addColumn<BatchReport>("report");
    QTest::addColumn<bool>("converter_downloading");
    QTest::addColumn<bool>("is_warning");
    QTest::addColumn<QString>("text");

    QTest::newRow("all converted") << BatchReport{3, 3, {}} << false << false
                                   << QString("התהליך הסתיים בהצלחה!\n\nהומרו: 3 מתוך 3 סרטונים.");
    QTest::newRow("one failed")
        << BatchReport{2, 3, {failed("b.mp4")}} << false << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 2 מתוך 3 סרטונים.\n\nלא הומרו:\nb.mp4");
    // Twelve failures are two more than the text lists by name, so the expected text holds f1.mp4
    // to f10.mp4 and then a line saying that 2 more files follow (12 - 10).
    QList<FailedFile> twelve;
    QStringList first_ten;
    for (int i = 1; i <= 12; ++i) {
        twelve << failed(QString("f%1.mp4").arg(i), ConversionOutcome::NotStarted, {});
        if (i <= 10)
            first_ten << twelve.last().name;
    }
    // Since the converter could not be started, the text also ends with advice to check that
    // ffmpeg is installed.
    QTest::newRow("more than ten failed, converter missing")
        << BatchReport{0, 12, twelve} << false << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך 12 סרטונים.\n\nלא הומרו:\n"
                   + first_ten.join('\n')
                   + "\nועוד 2 קבצים\n\nלא ניתן להפעיל את ffmpeg. ודאו שהוא מותקן.");
    // The outcome is the same NotStarted as in the row above, but the running download changes the
    // advice to trying again in a moment. A total of one is written as a word, not as the digit 1.
    QTest::newRow("converter missing while it downloads")
        << BatchReport{0, 1, {failed("a.mp4", ConversionOutcome::NotStarted, {})}} << true << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך סרטון אחד.\n\nלא הומרו:\na.mp4"
                   "\n\nffmpeg עדיין בהורדה. נסו שוב בעוד רגע.");
    // ConverterFailed means that ffmpeg did start, so the text must carry no advice about the
    // download even though the flag is set.
    QTest::newRow("a download running does not matter when the converter ran")
        << BatchReport{0, 1, {failed("a.mp4")}} << true << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך סרטון אחד.\n\nלא הומרו:\na.mp4");
    // Both files count as converted, 2 of 2, and yet the message is a warning. Its heading says
    // that the conversion ended, without claiming either success or errors.
    QTest::newRow("converted without subtitles")
        << BatchReport{2, 2, {}, {{"b.mkv", {SubtitleProblem::NotSubtitles, "b.srt", {}}}}} << false
        << true
        << QString("ההמרה הסתיימה.\n\nהומרו: 2 מתוך 2 סרטונים.\n\nהומרו בלי כתוביות:\nb.mkv");
    // The failed names come before the names converted without subtitles. One converted file also
    // takes the singular verb and the word for one, unlike the rows with 0 or 2.
    QTest::newRow("failed, and converted without subtitles")
        << BatchReport{1,
                       2,
                       {failed("a.mp4")},
                       {{"b.mkv", {SubtitleProblem::NotSubtitles, "b.srt", {}}}}}
        << false << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומר: סרטון אחד מתוך 2.\n\nלא הומרו:\na.mp4"
                   "\n\nהומרו בלי כתוביות:\nb.mkv");
    // QString::arg replaces %1 and %2 wherever they stand in the string so far. A name put in
    // before a later arg call would lose them, so this row fails if the text is put together in
    // that order.
    QTest::newRow("names with percent signs stay literal")
        << BatchReport{0, 1, {failed("%1 %2.mp4")}} << false << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך סרטון אחד.\n\nלא הומרו:\n%1 %2.mp4");
}

void TestSummary::summary_texts()
{
    QFETCH(BatchReport, report);
    QFETCH(bool, converter_downloading);
    QFETCH(bool, is_warning);
    QFETCH(QString, text);
    const SummaryMessage message = summary_message(report, converter_downloading);
    QCOMPARE(message.title, QString("סיום המרה קבוצתית"));
    QCOMPARE(message.is_warning, is_warning);
    QCOMPARE(message.text, text);
}

void TestSummary::a_reason_for_every_failure_data()
{
    QTest::addColumn<FailedFile>("failure");
    QTest::addColumn<QString>("line");
    // The system's words are passed in but must not show: a converter that did not start gets one
    // fixed reason.
    QTest::newRow("not started") << failed("a.mp4", ConversionOutcome::NotStarted, "No such file")
                                 << "a.mp4: לא ניתן להפעיל את ffmpeg";
    QTest::newRow("folder not writable")
        << failed("a.mp4", ConversionOutcome::FolderNotWritable, {})
        << "a.mp4: לא ניתן לכתוב לתיקיית היעד";
    QTest::newRow("the converter's own words")
        << failed("b.mkv", ConversionOutcome::ConverterFailed, "/v/b.mkv: Invalid data")
        << "b.mkv: /v/b.mkv: Invalid data";
    // Here the detail is added in brackets after the fixed words, whereas ConverterFailed and
    // NotPutInPlace show the detail alone.
    QTest::newRow("crashed") << failed("c.mov", ConversionOutcome::ConverterCrashed, "Killed")
                             << "c.mov: ffmpeg קרס (Killed)";
    QTest::newRow("not put in place")
        << failed("d.avi", ConversionOutcome::NotPutInPlace, "Is a directory")
        << "d.avi: Is a directory";
}

void TestSummary::a_reason_for_subtitles_left_out_data()
{
    QTest::addColumn<SubtitlesLeftOut>("why");
    QTest::addColumn<QString>("line");
    // The name has a %1 in it, which must come out unchanged, and the detail "denied" is left out
    // of the line.
    QTest::newRow("unreadable") << SubtitlesLeftOut{SubtitleProblem::Unreadable, "%1.srt", "denied"}
                                << "a.mkv: הכתוביות לא נצרבו: לא ניתן לקרוא את %1.srt";
    QTest::newRow("no subtitles in it")
        << SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "a.heb.srt", {}}
        << "a.mkv: הכתוביות לא נצרבו: אין כתוביות בקובץ a.heb.srt";
    QTest::newRow("in a code page not read")
        << SubtitlesLeftOut{SubtitleProblem::UnknownEncoding, "%1.ru.srt", {}}
        << "a.mkv: הכתוביות לא נצרבו: הקובץ %1.ru.srt כתוב בקידוד שאינו נתמך";
    QTest::newRow("the converter's own words")
        << SubtitlesLeftOut{SubtitleProblem::ConverterRefused, "a.srt", "Unable to open /t/a.srt"}
        << "a.mkv: הכתוביות לא נצרבו: Unable to open /t/a.srt";
    // With no words from the converter to repeat, the line falls back to saying that ffmpeg
    // failed, so a reason is given even for an empty detail.
    QTest::newRow("the converter said nothing")
        << SubtitlesLeftOut{SubtitleProblem::ConverterRefused, "a.mkv", {}}
        << "a.mkv: הכתוביות לא נצרבו: ffmpeg נכשל";
}

// Behind the details button, after the failures, a line for each file left without its
// subtitles, however many there are.
void TestSummary::a_reason_for_subtitles_left_out()
{
    QFETCH(SubtitlesLeftOut, why);
    QFETCH(QString, line);
    // Twelve entries pass the limit of ten names in the text, so the same report shows both
    // behaviours: twelve lines in the details, but ten names and "2 more files" in the text.
    const QList<FileWithoutSubtitles> files(12, FileWithoutSubtitles{"a.mkv", why});
    const SummaryMessage message = summary_message({11, 12, {failed("b.mp4")}, files});
    QCOMPARE(message.details, "b.mp4: moov atom not found\n" + QStringList(12, line).join('\n'));
    QVERIFY(message.text.endsWith("הומרו בלי כתוביות:\n" + QStringList(10, "a.mkv").join('\n')
                                  + "\nועוד 2 קבצים"));
}

// Every failed file gets its line behind the details button, however many there are.
void TestSummary::a_reason_for_every_failure()
{
    QFETCH(FailedFile, failure);
    QFETCH(QString, line);
    // Twenty-five is well past the ten names that the text lists, so a limit applied to the
    // details by mistake would show here.
    const QList<FailedFile> failures(25, failure);
    const SummaryMessage message = summary_message({0, 25, failures});
    QCOMPARE(message.details, QStringList(25, line).join('\n'));
}

QTEST_GUILESS_MAIN(TestSummary)
#include "test_summary.moc"
