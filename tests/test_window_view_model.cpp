#include "app/counts.h"
#include "app/screen_reader.h"
#include "app/window_view_model.h"
#include "test_files.h"

#include <QSignalSpy>
#include <QTest>

// What the window shows, told the selection, the searches and the batch's reports, with no window.
class TestWindowViewModel : public QObject
{
    Q_OBJECT
private slots:
    void start_state();
    void states_data();
    void states();
    void counts_read_as_spoken_data();
    void counts_read_as_spoken();
    void search_counts_and_holds_convert_back();
    void batch_shows_its_file_and_ends_idle();
    void files_given_as_the_batch_ends_become_the_selection();
    void time_left_is_spoken_with_the_drop_text();
    void folder_button_names_the_folder_data();
    void folder_button_names_the_folder();
    void screen_readers_follow_the_texts();
};

void TestWindowViewModel::start_state()
{
    const WindowViewModel view;
    QCOMPARE(view.drop_text(), QString("גרור תיקייה או סרטונים לכאן\n\nאו לחץ לבחירה ידנית"));
    QCOMPARE(view.drop_tone(), DropTextTone::Idle);
    QVERIFY(!view.convert_enabled());
    QVERIFY(!view.batch_running());
    QVERIFY(view.selection().isEmpty());
    QVERIFY(view.output_folder().isEmpty());
}

void TestWindowViewModel::states_data()
{
    QTest::addColumn<QString>("steps"); // f: pick files, d: pick a folder
    QTest::addColumn<bool>("count_shown");
    QTest::addColumn<bool>("ready");
    QTest::newRow("empty with a folder") << "d" << false << false;
    QTest::newRow("selected") << "f" << true << false;
    QTest::newRow("files, then folder") << "fd" << true << true;
    QTest::newRow("folder, then files") << "df" << true << true;
}

void TestWindowViewModel::states()
{
    QFETCH(QString, steps);
    QFETCH(bool, count_shown);
    QFETCH(bool, ready);
    WindowViewModel view;
    QSignalSpy enabled(&view, &WindowViewModel::convert_enabled_changed);
    for (QChar step : steps) {
        if (step == 'f')
            view.select({"/v/a.mp4", "/v/b.mkv"});
        else
            view.set_output_folder("/out");
    }
    QCOMPARE(view.drop_text(), count_shown ? selection_text(2) : idle_drop_text());
    QCOMPARE(view.drop_tone(), count_shown ? DropTextTone::Count : DropTextTone::Idle);
    QCOMPARE(view.convert_enabled(), ready);
    QCOMPARE(enabled.last().first().toBool(), ready);
}

void TestWindowViewModel::counts_read_as_spoken_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("eleven") << 11;
}

void TestWindowViewModel::counts_read_as_spoken()
{
    QFETCH(int, count);
    const QStringList names = numbered_videos(count);
    WindowViewModel view;
    view.select(names);
    QCOMPARE(view.drop_text(), selection_text(count));
    QCOMPARE(view.drop_spoken_name(), spoken(selection_text(count)));

    view.set_output_folder("/out");
    view.batch_started();
    for (int i = 1; i <= count; ++i)
        view.file_started(i, count, names.at(i - 1));
    const QString last_converting = now_converting_text(count, count, names.last());
    QTRY_COMPARE(view.drop_text(), last_converting);
    QCOMPARE(view.drop_spoken_name(), spoken(last_converting));
}

// While dropped folders are searched the drop text counts the videos found, and Convert waits for
// the search to end.
void TestWindowViewModel::search_counts_and_holds_convert_back()
{
    WindowViewModel view;
    view.set_output_folder("/out");
    view.select({"/v/single.WMV"});
    QVERIFY(view.convert_enabled());

    view.search_started();
    QCOMPARE(view.drop_text(), searching_text(0));
    view.found_so_far(2);
    QCOMPARE(view.drop_text(), searching_text(2));
    QCOMPARE(view.drop_tone(), DropTextTone::Count);
    QCOMPARE(view.drop_spoken_name(), QString("מחפש סרטונים… נמצאו 2"));
    QVERIFY(!view.convert_enabled());

    // Cancelled: the selection shows again, as it was.
    view.search_ended();
    QCOMPARE(view.drop_text(), selection_text(1));
    QCOMPARE(view.selection(), QStringList{"/v/single.WMV"});
    QVERIFY(view.convert_enabled());
}

// The drop text follows the file converting and the grown total; at the end the window is idle,
// with nothing chosen, until new files are.
void TestWindowViewModel::batch_shows_its_file_and_ends_idle()
{
    WindowViewModel view;
    QSignalSpy percents(&view, &WindowViewModel::percent_changed);
    QSignalSpy running(&view, &WindowViewModel::batch_running_changed);
    view.set_output_folder("/out");
    view.select({"/v/gate.mp4", "/v/after.mp4"});
    view.batch_started();
    QVERIFY(view.batch_running());
    QCOMPARE(running.size(), 1);
    QCOMPARE(running.first().first().toBool(), true);
    QCOMPARE(percents.size(), 1);
    QCOMPARE(percents.first().first().toDouble(), 0.0);
    QVERIFY(!view.convert_enabled());

    view.file_started(1, 2, "gate.mp4");
    QTRY_COMPARE(view.drop_text(), now_converting_text(1, 2, "gate.mp4"));
    QCOMPARE(view.drop_tone(), DropTextTone::Converting);

    view.join_batch({"/v/new1.mp4", "/v/new2.mp4"});
    view.total_changed(4);
    QTRY_COMPARE(view.drop_text(), now_converting_text(1, 4, "gate.mp4"));
    QCOMPARE(view.drop_tone(), DropTextTone::Converting);
    view.join_batch({"/v/again/one.mp4"});
    view.total_changed(5);
    QTRY_COMPARE(view.drop_text(), now_converting_text(1, 5, "gate.mp4"));
    QCOMPARE(view.drop_spoken_name(), QString("ממיר כעת (1/5): gate.mp4"));
    QCOMPARE(view.selection().size(), 5);
    QVERIFY(!view.convert_enabled());

    view.progress(100.0);
    view.batch_finished();
    QCOMPARE(percents.last().first().toDouble(), 100.0);
    QCOMPARE(running.last().first().toBool(), false);
    QVERIFY(!view.batch_running());
    QCOMPARE(view.drop_text(), idle_drop_text());
    QCOMPARE(view.drop_tone(), DropTextTone::Idle);
    QVERIFY(view.selection().isEmpty());
    QVERIFY(!view.convert_enabled());

    view.select({"/v/next.mp4"});
    QVERIFY(view.convert_enabled());
}

void TestWindowViewModel::files_given_as_the_batch_ends_become_the_selection()
{
    WindowViewModel view;
    view.set_output_folder("/out");
    view.select({"/v/gate.mp4"});
    view.batch_started();
    view.select_after_batch({"/v/late.mp4"});
    QCOMPARE(view.selection(), QStringList{"/v/gate.mp4"});

    view.batch_finished();
    QCOMPARE(view.selection(), QStringList{"/v/late.mp4"});
    QCOMPARE(view.drop_text(), selection_text(1));
    QVERIFY(view.convert_enabled());
}

void TestWindowViewModel::time_left_is_spoken_with_the_drop_text()
{
    WindowViewModel view;
    QSignalSpy changed(&view, &WindowViewModel::time_left_changed);
    view.select({"/v/progress-gate.mp4", "/v/after.mp4"});
    view.set_output_folder("/out");
    view.batch_started();
    QVERIFY(view.time_left_line().isEmpty());
    view.file_started(1, 2, "progress-gate.mp4");
    const QString converting = now_converting_text(1, 2, "progress-gate.mp4");
    QTRY_COMPARE(view.drop_text(), converting);

    changed.clear();
    view.time_left(125.0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(view.time_left_line(), time_left_text(125.0));
    QCOMPARE(view.drop_spoken_name(), spoken(converting + "\n" + view.time_left_line()));

    view.batch_finished();
    QVERIFY(view.time_left_line().isEmpty());
    QCOMPARE(view.drop_spoken_name(), spoken(idle_drop_text()));
}

void TestWindowViewModel::folder_button_names_the_folder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::newRow("hebrew") << "/tmp/סרטים לטלפון"
                            << "📍 יעד: סרטים לטלפון";
    QTest::newRow("root") << "/"
                          << "📍 יעד: ";
    QTest::newRow("ampersand") << "/tmp/R&D"
                               << "📍 יעד: R&D";
}

void TestWindowViewModel::folder_button_names_the_folder()
{
    QFETCH(QString, folder);
    QFETCH(QString, text);
    WindowViewModel view;
    QSignalSpy changed(&view, &WindowViewModel::folder_changed);
    view.set_output_folder(folder);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(view.folder_lead() + view.folder_name(), text);
    QVERIFY(view.folder_chosen());
    QCOMPARE(view.output_folder(), folder);
}

// The spoken names follow the texts shown.
void TestWindowViewModel::screen_readers_follow_the_texts()
{
    WindowViewModel view;
    view.select({"/v/a.mp4"});
    view.set_output_folder("/tmp/סרטים");
    QCOMPARE(view.drop_spoken_name(), QString("נגרר קובץ אחד בהצלחה! מוכן לעבודה."));
    QCOMPARE(view.folder_spoken_name(), QString("יעד: סרטים"));
}

QTEST_GUILESS_MAIN(TestWindowViewModel)
#include "test_window_view_model.moc"
