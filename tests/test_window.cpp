/*
 * Drives the real window through its whole use: first look, picks, batches, closing, keyboard,
 * screen readers and long names. Each row of a test gets a new window and new folders, with
 * dialogs that give queued answers, a desktop that records its calls and, in most tests, a fake
 * converter. A test queues the answers, acts on the window and lets the event loop run until the
 * summary message arrives, which marks the end of a batch. The names of the inputs steer the fake
 * converter, and a file named open-gate releases a conversion that it holds back, so a test can
 * look at a batch midway.
 */
#include "app/screen_reader.h"
#include "app/tavrin.h"
#include "conversion/provisioning.h"
#include "dnd/video_names.h"
#include "processes.h"
#include "test_files.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// The drop text changes colour with the state: idle, files chosen, converting. The colour of
// chosen files is also that of the folder button once a folder is set and of the filled part of
// the progress bar.
const QColor IDLE_COLOUR("#a4a6b5");
const QColor COUNT_COLOUR("#00adb5");
const QColor CONVERTING_COLOUR("#ff9f43");

// Too long for both the folder button and the drop text at the window's first size. The rows on
// exact fit cut it down to the widest start that still fits.
const QString LONG_LATIN_NAME
    = "The Complete Watergate Documentary - Behind the Scenes, Interviews "
      "and Deleted Scenes (Director's Cut, official upload).mp4";

// The width of a line as a label or button sizes itself to show it whole.
int line_width(const QWidget *widget, const QString &line)
{
    // TextSingleLine reads a line break as a space, so a text of several lines must be split first
    // and measured line by line.
    return widget->fontMetrics().size(Qt::TextSingleLine, line).width();
}

// Lets the window lay itself out anew, as it does once the event loop runs.
void settle()
{
    // With no receiver given, the pending layout requests of all the widgets are delivered first.
    // The second call then handles what the new layout sets off, such as resizes and repaints.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The window shows a batch's progress at most ten times a second, so a step may be folded into the
// next; the taskbar still starts at the first step, never goes back and ends at the last before
// it is hidden.
bool climbs_through(const QStringList &shown, const QStringList &steps)
{
    // The shortest valid record has three entries: the first step, the last step and "hidden". The
    // entry before "hidden" must be the last step, so a bar that vanished at 50.0 fails.
    if (shown.size() < 3 || shown.first() != steps.first() || shown.last() != "hidden"
        || shown.at(shown.size() - 2) != steps.last())
        return false;
    // The search for a value starts at the place of the one before, so repeats and skipped steps
    // pass but a step back does not. With steps 0.0, 50.0, 100.0 the record 0.0, 100.0 is fine,
    // while 0.0, 50.0, 0.0 fails because 0.0 is not found from place 1 on.
    qsizetype at = 0;
    for (const QString &value : shown.first(shown.size() - 1)) {
        at = steps.indexOf(value, at);
        if (at < 0)
            return false;
    }
    return true;
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void start_state();
    void widgets_data();
    void widgets();
    void states_are_drawn_data();
    void states_are_drawn();
    void file_chooser_keeps_or_replaces_the_selection();
    void clicks_on_the_drop_zone_data();
    void clicks_on_the_drop_zone();
    void folder_button_shows_an_ampersand_as_it_is();
    void batch_reports_each_file_and_the_summary();
    void a_pick_during_a_batch_joins_it();
    void a_pick_as_the_batch_ends_becomes_the_selection();
    void summary_counts_every_file_data();
    void summary_counts_every_file();
    void time_left_shows_under_the_now_converting_text();
    void time_left_changes_at_most_once_a_second();
    void bar_draws_its_value_to_the_pixel();
    void failures_are_summed_up_data();
    void failures_are_summed_up();
    void batch_with_ffmpeg9_beside_the_program();
    void closing_during_a_batch_kills_the_converter();
    void batch_keeps_the_computer_awake_and_shows_progress_data();
    void batch_keeps_the_computer_awake_and_shows_progress();
    void screen_readers_find_every_widget_data();
    void screen_readers_find_every_widget();
    void keys_on_the_drop_zone_data();
    void keys_on_the_drop_zone();
    void tab_order_data();
    void tab_order();
    void whole_job_by_keyboard();
    void open_key_from_anywhere_data();
    void open_key_from_anywhere();
    void drop_zone_is_a_button_to_screen_readers();
    void focus_shows_once_the_keyboard_is_used_data();
    void focus_shows_once_the_keyboard_is_used();
    void mouse_hides_the_focus_until_a_key_data();
    void mouse_hides_the_focus_until_a_key();
    void long_names_fit_the_window_data();
    void long_names_fit_the_window();

private:
    QString make_input(const QString &name) { return make_files(inputs->path(), {name}).first(); }
    // Builds the window, collects its widgets and waits until it is on screen, since the tests
    // read its pixels. A test that wants another converter must reset tavrin first, or the new
    // window would be built while the old one still lives.
    void make_window(const QString &local_converter = FAKE_FFMPEG)
    {
        tavrin = std::make_unique<Tavrin>(dialogs, local_converter, ConverterDownload{}, &desktop);
        // The widgets belong to one window, so this is renewed together with it.
        ui = std::make_unique<WindowWidgets>(*tavrin);
        tavrin->show();
        QVERIFY(QTest::qWaitForWindowExposed(tavrin.get()));
    }
    // Picks these files and an output folder, then presses Convert.
    void start_batch(const QStringList &names, const QString &folder)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << make_input(name);
        start_batch_of(paths, folder);
    }
    // The answers are queued before the two dialogs open, as each dialog takes the next one. On
    // return the batch is running and may already have started converting, so a test that must
    // look at its middle needs an input that the converter holds.
    void start_batch_of(const QStringList &paths, const QString &folder)
    {
        dialogs.file_answers << paths;
        dialogs.folder_answers << folder;
        tavrin->select_files_dialog();
        tavrin->select_folder();
        QVERIFY(ui->btn_convert->isEnabled());
        QTest::mouseClick(ui->btn_convert, Qt::LeftButton);
        QVERIFY(tavrin->batch_running());
    }
    // Relies on init having emptied the messages: the summary is then the first one. The event
    // loop runs during the wait, which the window needs to hear from its batch.
    void wait_for_summary() { QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 30'000); }
    // Brings the window to the front, as the desktop does with a window that opens, so that keys
    // reach it.
    void activate()
    {
        QApplication::setActiveWindow(tavrin.get());
        QVERIFY(QTest::qWaitForWindowActive(tavrin.get()));
    }
    // Gives the object name of the focused widget, or an empty string when nothing has the focus,
    // so a failed comparison prints a readable name.
    static QString focused()
    {
        const QWidget *widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QString();
    }
    // Types a key where the keyboard focus is, as the user's keyboard does.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The target is looked up anew for each key, because the key before may have moved the
        // focus.
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Reads the leftmost pixel at half the height, which lies on the edge and away from the
    // corners.
    static QColor border_of(QWidget *widget)
    {
        return snapshot(widget).pixelColor(0, widget->height() / 2);
    }

    // The window is given these two objects and uses them until it is gone. They are declared
    // before it, and members are destroyed in reverse order, so they outlive it.
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    std::unique_ptr<Tavrin> tavrin;
    std::unique_ptr<WindowWidgets> ui;
    std::unique_ptr<QTemporaryDir> inputs, outputs;
};

// Qt Test calls this before each test and each row of one, so nothing chosen, recorded or
// converted in one row reaches the next.
void TestWindow::init()
{
    dialogs = ScriptedDialogs();
    desktop.calls.clear();
    desktop.taskbar.clear();
    inputs = std::make_unique<QTemporaryDir>();
    outputs = std::make_unique<QTemporaryDir>();
    // The converter process inherits this variable, so it must be set before a batch starts. The
    // path lies in the new inputs folder, where no such file exists yet, so the gate is closed at
    // the start of each row.
    qputenv("FAKE_FFMPEG_GATE", QFile::encodeName(inputs->filePath("open-gate")));
    make_window();
}

void TestWindow::cleanup()
{
    // Destroying the window also ends a batch that a failed check left running, before the next
    // init clears the records and replaces the folders.
    tavrin.reset();
}

void TestWindow::start_state()
{
    QCOMPARE(tavrin->windowTitle(), QString("Tavrin"));
    QCOMPARE(tavrin->size(), QSize(520, 550));
    QCOMPARE(background_of(tavrin.get()), QColor("#12131a"));
    QVERIFY(draws_colour(ui->drop_label, IDLE_COLOUR));
    QVERIFY(!ui->progress->isVisible());
    QCOMPARE(ui->progress->minimum(), 0);
    // 440 is the window's 520 less a margin of 40 on either side, the same width as the drop zone
    // below.
    QCOMPARE(ui->progress->width(), 440);
    QCOMPARE(ui->drop_label->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(ui->btn_folder->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(ui->btn_convert->cursor().shape(), Qt::PointingHandCursor);

    // Top to bottom in one column, the drop zone taking the room left over.
    const QList<QWidget *> column{ui->icon_label,
                                  ui->title_label,
                                  ui->subtitle_label,
                                  ui->drop_frame,
                                  ui->btn_folder,
                                  ui->btn_convert};
    // bottom() is the last row inside a widget, so a strict comparison with the next top means
    // that the two do not overlap.
    for (qsizetype i = 1; i < column.size(); ++i)
        QVERIFY(column.at(i - 1)->geometry().bottom() < column.at(i)->geometry().top());
    QCOMPARE(ui->icon_label->y(), 25);
    QCOMPARE(ui->drop_frame->x(), 40);
    QCOMPARE(ui->drop_frame->width(), 520 - 80);
    // QRect::bottom() is y + height - 1, hence the extra 1: in a window 550 high a button whose
    // bottom() is 529 leaves 550 - 529 - 1 = 20 pixels.
    QCOMPARE(tavrin->height() - ui->btn_convert->geometry().bottom() - 1, 20);
    // In a window 150 pixels taller the button must move down and keep its distance of 20. The
    // check is retried because the layout follows in a later event.
    tavrin->resize(520, 700);
    QTRY_COMPARE(tavrin->height() - ui->btn_convert->geometry().bottom() - 1, 20);
}

void TestWindow::widgets_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("colour"); // invalid where the text is a colour emoji
    // Widgets inside the drop zone stand on its lighter background, the others on the window's
    // own, except for the buttons, which have a colour of their own.
    const QColor window("#12131a"), zone("#1a1b24");
    QTest::newRow("icon") << "icon_label"
                          << "📱" << 30 << false << window << QColor();
    QTest::newRow("title") << "title_label"
                           << "Tavrin" << 16 << true << window << QColor("#ffffff");
    QTest::newRow("subtitle") << "subtitle_label"
                              << "עובד לכל המכשירים מבוססי MOCOR" << 10 << false << window
                              << QColor("#8a8b98");
    QTest::newRow("inbox") << "upload_icon"
                           << "📥" << 26 << false << zone << QColor();
    QTest::newRow("drop text") << "drop_label" << idle_drop_text() << 11 << true << zone
                               << IDLE_COLOUR;
    QTest::newRow("folder") << "btn_folder"
                            << "📍 בחר לאן לשמור את הקבצים המוכנים" << 10 << true
                            << QColor("#222533") << QColor("#ffffff");
    // Nothing is chosen at the start, so Convert has the grey text of its disabled state.
    QTest::newRow("convert") << "btn_convert"
                             << "🚀 התחל המרה קבוצתית" << 12 << true << QColor("#222533")
                             << QColor("#555555");
}

void TestWindow::widgets()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFETCH(QColor, background);
    QFETCH(QColor, colour);
    QWidget *widget = widget_named(*tavrin, field);
    // Labels and buttons share no base class with a text() method, so the text is read as a
    // property by name.
    QCOMPARE(widget->property("text").toString(), text);
    // This is the family that the widget asks for, which does not depend on the fonts installed on
    // the machine.
    QCOMPARE(widget->font().families().value(0), QString("Segoe UI"));
    QCOMPARE(widget->font().pointSize(), points);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(background_of(widget), background);
    if (colour.isValid())
        QVERIFY(draws_colour(widget, colour));
}

// The three rows are the states after a choice; the one before any choice is covered by
// start_state. Convert must be drawn as ready just when both files and a folder are there.
void TestWindow::states_are_drawn_data()
{
    QTest::addColumn<bool>("files");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QColor>("drop_colour");
    QTest::addColumn<bool>("ready"); // Convert drawn enabled
    QTest::newRow("a folder alone") << false << true << IDLE_COLOUR << false;
    QTest::newRow("files alone") << true << false << COUNT_COLOUR << false;
    QTest::newRow("files and a folder") << true << true << COUNT_COLOUR << true;
}

void TestWindow::states_are_drawn()
{
    QFETCH(bool, files);
    QFETCH(bool, folder);
    QFETCH(QColor, drop_colour);
    QFETCH(bool, ready);
    // Both answers are queued in each row, used or not. What is left over goes when init replaces
    // the dialogs.
    dialogs.file_answers << QStringList{make_input("a.mp4"), make_input("b.mkv")};
    dialogs.folder_answers << outputs->path();
    if (files)
        tavrin->select_files_dialog();
    if (folder)
        tavrin->select_folder();
    QVERIFY(draws_colour(ui->drop_label, drop_colour));
    // The background and the text are both checked, as the disabled look differs in both.
    QCOMPARE(background_of(ui->btn_convert), QColor(ready ? "#7952b3" : "#222533"));
    QVERIFY(draws_colour(ui->btn_convert, QColor(ready ? "#ffffff" : "#555555")));
}

void TestWindow::file_chooser_keeps_or_replaces_the_selection()
{
    const QStringList first{make_input("a.mp4"), make_input("b.avi"), make_input("typed.txt")};
    const QStringList second{make_input("c.mov")};
    // The three openings of the chooser take these answers in order, and the empty list in the
    // middle stands for a cancelled dialog.
    dialogs.file_answers << first << QStringList() << second;

    tavrin->select_files_dialog();
    QCOMPARE(dialogs.last_filter, video_files_filter());
    QCOMPARE(tavrin->file_paths(), first); // a name typed in by hand is taken as it is
    QCOMPARE(ui->drop_label->text(), selection_text(3));

    tavrin->select_files_dialog(); // cancelled
    QCOMPARE(tavrin->file_paths(), first);
    QCOMPARE(ui->drop_label->text(), selection_text(3));

    tavrin->select_files_dialog();
    // The second pick replaces the first instead of adding to it, so the count falls from 3 to 1.
    QCOMPARE(tavrin->file_paths(), second);
    QCOMPARE(ui->drop_label->text(), selection_text(1));

    // An empty path stands for cancelling the folder dialog.
    dialogs.folder_answers << outputs->path() << QString();
    tavrin->select_folder();
    tavrin->select_folder(); // cancelled: the folder stays
    QCOMPARE(tavrin->output_folder(), outputs->path());
    QVERIFY(ui->btn_convert->isEnabled());
}

void TestWindow::clicks_on_the_drop_zone_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opens_chooser");
    QTest::newRow("drop text") << "label" << true;
    QTest::newRow("empty part of the zone") << "frame" << true;
    // The icon lies within the zone but does not react to clicks, so a click on it must not reach
    // the zone behind it.
    QTest::newRow("inbox icon") << "icon" << false;
}

void TestWindow::clicks_on_the_drop_zone()
{
    QFETCH(QString, target);
    QFETCH(bool, opens_chooser);
    // The click on the bare frame lands 5 pixels from its left and bottom edges, clear of the
    // widgets in it.
    QFrame *frame = ui->drop_frame;
    if (target == "label")
        QTest::mouseClick(ui->drop_label, Qt::LeftButton);
    else if (target == "icon")
        QTest::mouseClick(ui->upload_icon, Qt::LeftButton);
    else
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, frame->height() - 5));
    QCOMPARE(dialogs.file_chooser_openings, opens_chooser ? 1 : 0);

    // The right button must open nothing, so the count stays at what the left click made it.
    QTest::mouseClick(ui->drop_label, Qt::RightButton);
    QCOMPARE(dialogs.file_chooser_openings, opens_chooser ? 1 : 0);
}

// A button reads "&" as the mark of its shortcut key: a folder named "R&D" shows as it is, with no
// shortcut key taken from its name.
void TestWindow::folder_button_shows_an_ampersand_as_it_is()
{
    dialogs.folder_answers << "/tmp/R&D";
    tavrin->select_folder();
    // A doubled ampersand is how Qt writes a plain one in a button's text, so the user sees "R&D".
    QCOMPARE(ui->btn_folder->text(), QString("📍 יעד: R&&D"));
    // An empty sequence means that no shortcut was taken. With a single ampersand the button would
    // claim Alt+D.
    QCOMPARE(QKeySequence::mnemonic(ui->btn_folder->text()), QKeySequence());
    QVERIFY(draws_colour(ui->btn_folder, COUNT_COLOUR));
}

void TestWindow::batch_reports_each_file_and_the_summary()
{
    // One look at the window, text and percentage taken at the same moment, so the check can tell
    // whether the two belong together.
    struct Step
    {
        QString text;
        double percent;
    };
    QList<Step> steps;
    connect(ui->progress, &QProgressBar::valueChanged, this, [&] {
        // Leaves out the return to zero, which is not a step of the batch.
        if (ui->progress->percent() > 0)
            steps.append({ui->drop_label->text(), ui->progress->percent()});
    });
    start_batch({"one.mp4", "שתיים.mkv", "three.avi"}, outputs->path());
    QVERIFY(ui->progress->isVisible());
    // A started batch shows an empty bar and blocks Convert before the first file is done.
    QCOMPARE(ui->progress->percent(), 0.0);
    QVERIFY(!ui->btn_convert->isEnabled());
    wait_for_summary();

    // Each step the window showed pairs a file with the files done before or with it, exactly;
    // steps may be folded, but none goes back, and the last file shows whole.
    const QStringList names{"one.mp4", "שתיים.mkv", "three.avi"};
    QVERIFY(!steps.isEmpty());
    // Both start at the lowest values that a valid step can have: file 1 and nothing done.
    int last_file = 1;
    int last_done = 0;
    for (const Step &step : std::as_const(steps)) {
        // Stays 0 if the text matches none of the three files. As last_file is at least 1, an
        // unexpected text then fails the check below.
        int file = 0;
        for (int i = 1; i <= 3; ++i) {
            if (step.text == now_converting_text(i, 3, names.at(i - 1)))
                file = i;
        }
        QVERIFY2(file >= last_file, qPrintable(step.text));
        // Stays -1 for a percentage that is no whole number of thirds, which fails in the same
        // way.
        int done = -1;
        for (int i = 0; i <= 3; ++i) {
            if (step.percent == double(i) / 3.0 * 100.0) // exact, not rounded
                done = i;
        }
        // While a file converts, the files before it are done, and when it ends it is done too.
        // The second file may thus show 1 or 2 thirds, 33.3 or 66.7 percent, and nothing else.
        QVERIFY2(done >= last_done && (done == file || done == file - 1),
                 qPrintable(QString::number(step.percent)));
        last_file = file;
        last_done = done;
    }
    QCOMPARE(steps.last().text, now_converting_text(3, 3, "three.avi"));
    QCOMPARE(steps.last().percent, 100.0);
    QCOMPARE(dialogs.messages.first().warning, false);
    QCOMPARE(dialogs.messages.first().title, QString("סיום המרה קבוצתית"));
    QCOMPARE(dialogs.messages.first().text, all_converted_text(3));
    // Hidden files are listed as well, so a temporary file left in the output folder would show
    // up. QDir sorts by name, which gives the order of the expected list.
    QCOMPARE(QDir(outputs->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"one_nokia.mp4", "three_nokia.mp4", "שתיים_nokia.mp4"}));

    QVERIFY(!ui->progress->isVisible());
    QVERIFY(draws_colour(ui->drop_label, IDLE_COLOUR));
    // The selection is gone after the batch, but the chosen folder stays on the button, shown by
    // its last part alone.
    QCOMPARE(ui->btn_folder->text(), "📍 יעד: " + QFileInfo(outputs->path()).fileName());
}

void TestWindow::summary_counts_every_file_data()
{
    // Covers the singular, a small plural and a number of two digits in the wording of the
    // summary.
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("eleven") << 11;
}

void TestWindow::summary_counts_every_file()
{
    QFETCH(int, count);
    start_batch(numbered_videos(count), outputs->path());
    wait_for_summary();
    QCOMPARE(dialogs.messages.first().text, all_converted_text(count));
}

// A long file: the bar moves while it converts, and once the pace gives a guess, the time left
// shows under the now-converting text, where screen readers hear it too.
void TestWindow::time_left_shows_under_the_now_converting_text()
{
    auto *time_left = widget_named<QLabel>(*tavrin, "time_left_label");
    // The first file reports some progress and then waits at the gate, so the window stays in the
    // middle of it for as long as the checks need. The second keeps the first at half of the
    // batch.
    start_batch({"progress-gate.mp4", "after.mp4"}, outputs->path());
    QVERIFY(!time_left->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(time_left->isVisible(), 30'000);
    QCOMPARE(ui->drop_label->text(), now_converting_text(1, 2, "progress-gate.mp4"));
    QVERIFY2(time_left->text().startsWith("⏱️ נותרו"), qPrintable(time_left->text()));
    QVERIFY(time_left->geometry().top() >= ui->drop_label->geometry().bottom());
    QVERIFY(ui->drop_frame->contentsRect().contains(time_left->geometry()));
    // One of two files can fill at most half of the bar, so a value strictly between 0 and 50
    // proves that the bar moves within a file and not just between files.
    QVERIFY(ui->progress->percent() > 0.0 && ui->progress->percent() < 50.0);
    // The record holds strings. "hidden" converts to 0.0 and is therefore not counted as movement.
    QVERIFY(std::any_of(desktop.taskbar.cbegin(), desktop.taskbar.cend(), [](const QString &v) {
        return v.toDouble() > 0.0 && v.toDouble() < 50.0;
    }));

    // The existence of the file opens the gate. The unnamed QFile creates it empty and closes it
    // at the end of the statement.
    QFile(inputs->filePath("open-gate")).open(QIODevice::WriteOnly);
    wait_for_summary();
    QVERIFY(!time_left->isVisible());
}

// The converter reports several times a second, each time with a guess a minute or more from the
// last: the line must not flicker with them, but change at most once a second.
void TestWindow::time_left_changes_at_most_once_a_second()
{
    auto *time_left = widget_named<QLabel>(*tavrin, "time_left_label");
    start_batch({"unsteady.mp4"}, outputs->path());
    QStringList shown;
    QElapsedTimer clock;
    clock.start();
    qint64 first_change = 0, last_change = 0;
    // Runs the event loop by hand until the summary arrives, looking at the label after each
    // round, so that the changes can be counted and timed.
    while (dialogs.messages.isEmpty()) {
        QVERIFY2(clock.elapsed() < 30'000, "no summary");
        // Sleeps until there is an event instead of spinning. A change of the label comes with an
        // event, so the look that follows finds it.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // An empty label and a text equal to the last one noted are not changes.
        if (time_left->text().isEmpty() || (!shown.isEmpty() && shown.last() == time_left->text()))
            continue;
        last_change = clock.elapsed();
        if (shown.isEmpty())
            first_change = last_change;
        shown << time_left->text();
    }
    // The guesses of the converter's last seconds, at least one a second.
    QVERIFY2(shown.size() >= 3, qPrintable(shown.join(" | ")));
    // Measured from the first text to the last, so the time before the first guess does not loosen
    // the limit.
    const qint64 span = last_change - first_change;
    // One change a second gives span / 1000 + 1 texts, counting both ends, and one more is allowed
    // for uneven timing. Over 2,900 ms the division gives 2, so up to 4 texts pass.
    QVERIFY2(shown.size() <= span / 1000 + 2,
             qPrintable(QString("%1 changes in %2 ms: %3")
                            .arg(shown.size())
                            .arg(span)
                            .arg(shown.join(" | "))));
}

// A long file moves the bar a pixel at a time: every move must show at once, not wait for a block.
void TestWindow::bar_draws_its_value_to_the_pixel()
{
    // The file is held at the gate, so the bar is visible and the batch does not move it while the
    // test sets its own values.
    start_batch({"gate.mp4"}, outputs->path());
    QVERIFY(QTest::qWaitForWindowExposed(ui->progress));
    EventCounter paints(ui->progress, QEvent::Paint);
    // Counts the pixels of the bar's colour along its middle row. Each comparison adds 1 or 0 to
    // the sum.
    const auto filled_width = [&] {
        const QImage image = snapshot(ui->progress);
        int filled = 0;
        for (int x = 0; x < image.width(); ++x)
            filled += image.pixelColor(x, image.height() / 2) == COUNT_COLOUR;
        return filled;
    };
    QList<int> widths;
    // On a bar 440 pixels wide 0.3 percent is about 1.3 pixels, so each of these steps must fill
    // at least one pixel more. A bar drawn in blocks would stay as it was.
    for (const double percent : {10.0, 10.3, 10.6}) {
        // Counted before the value is set, so the wait ends at a repaint that came after it and
        // not at an older one.
        const int before = paints.count;
        ui->progress->set_percent(percent);
        QTRY_VERIFY(paints.count > before);
        widths << filled_width();
    }
    const int inside = ui->progress->contentsRect().width() - 2; // within its 1-pixel border
    // A tenth of the inside must be filled, give or take the pixel that rounding may cost.
    QVERIFY2(std::abs(widths.at(0) - inside / 10) <= 1, qPrintable(QString::number(widths.at(0))));
    QVERIFY2(widths.at(1) > widths.at(0) && widths.at(2) > widths.at(1),
             qPrintable(QString("%1 %2 %3").arg(widths.at(0)).arg(widths.at(1)).arg(widths.at(2))));
    QFile(inputs->filePath("open-gate")).open(QIODevice::WriteOnly);
    wait_for_summary();
}

// While a file converts, picked files join the batch and a new folder takes the outputs from the
// next file on; the bar follows the grown total.
void TestWindow::a_pick_during_a_batch_joins_it()
{
    QTemporaryDir second_outputs;
    start_batch({"gate.mp4", "after.mp4"}, outputs->path());
    // The first file must have started before the folder changes, since its output is expected in
    // the old folder.
    QTRY_COMPARE(ui->drop_label->text(), now_converting_text(1, 2, "gate.mp4"));
    QVERIFY(draws_colour(ui->drop_label, CONVERTING_COLOUR));

    dialogs.file_answers << QStringList{make_input("new1.mp4"), make_input("new2.mp4")};
    dialogs.folder_answers << second_outputs.path();
    // During a batch the picked files are added to the two that it has. The text therefore goes
    // from "1 of 2" to "1 of 4" while the same file is still converting.
    tavrin->select_files_dialog();
    tavrin->select_folder();
    QTRY_COMPARE(ui->drop_label->text(), now_converting_text(1, 4, "gate.mp4"));
    QVERIFY(draws_colour(ui->drop_label, CONVERTING_COLOUR));
    // A press on Convert now must not start a second batch: there is still one summary, and it
    // counts four files.
    QTest::mouseClick(ui->btn_convert, Qt::LeftButton);

    QFile(inputs->filePath("open-gate")).open(QIODevice::WriteOnly);
    wait_for_summary();
    QCOMPARE(dialogs.messages.first().text, all_converted_text(4));
    QCOMPARE(QDir(outputs->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"gate_nokia.mp4"});
    // after.mp4 was part of the batch before the new folder was chosen but had not started, so it
    // goes to the new folder with the added files.
    QCOMPARE(QDir(second_outputs.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"after_nokia.mp4", "new1_nokia.mp4", "new2_nokia.mp4"}));
    // The total grows from 2 to 4 before any file is done, so the steps are quarters from the
    // start and the bar need not fall back.
    QVERIFY2(climbs_through(desktop.taskbar, {"0.0", "25.0", "50.0", "75.0", "100.0"}),
             qPrintable(desktop.taskbar.join(' ')));
    // The files that joined were converted with the others, so none may remain as a selection, and
    // Convert has nothing to start.
    QVERIFY(tavrin->file_paths().isEmpty());
    QVERIFY(!ui->btn_convert->isEnabled());
}

// Picked after the batch took its last look for files, before the window has heard that it ended:
// the batch hands them back, and they become the selection for the next one.
void TestWindow::a_pick_as_the_batch_ends_becomes_the_selection()
{
    start_batch({"gate.mp4"}, outputs->path());
    // Without this wait the loop below could find no such thread because it had not started yet,
    // and take that for its end.
    QTRY_VERIFY(thread_running_named("tavrin batch"));
    QFile(inputs->filePath("open-gate")).open(QIODevice::WriteOnly);
    // The window's thread runs no events meanwhile, so the end it waits for is the batch's thread's.
    QElapsedTimer waiting;
    waiting.start();
    while (thread_running_named("tavrin batch")) {
        QVERIFY2(waiting.elapsed() < 30'000, "the batch did not end");
        QThread::yieldCurrentThread();
    }
    // The thread is gone, but the window learns of it through an event that has not been
    // delivered. In its eyes the batch still runs, so the pick below goes to that batch.
    QVERIFY(tavrin->batch_running());
    const QString late = make_input("late.mp4");
    dialogs.file_answers << QStringList{late};
    tavrin->select_files_dialog();

    wait_for_summary();
    QVERIFY(dialogs.messages.first().text.startsWith("התהליך הסתיים בהצלחה!"));
    // The late file has no output, which shows that it was handed back and not converted.
    QCOMPARE(QDir(outputs->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"gate_nokia.mp4"});
    QCOMPARE(tavrin->file_paths(), QStringList{late});
}

void TestWindow::failures_are_summed_up_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("converter_present");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details"); // {inputs}: the folder of the inputs
    // Two inputs fail, one with a message and one by crashing, and the files around them still
    // convert. In the details the crash is told by the name of its signal, Aborted.
    QTest::newRow("some fail")
        << QStringList{"ok.mp4", "fail.mp4", "crash.mov", "flood.mkv"} << true
        << "ההמרה הסתיימה עם שגיאות.\n\nהומרו: 2 מתוך 4 סרטונים.\n\nלא הומרו:\nfail.mp4\ncrash.mov"
        << "fail.mp4: {inputs}/fail.mp4: Invalid data found when processing input\n"
           "crash.mov: ffmpeg קרס (Aborted)";
    QTest::newRow("no converter anywhere")
        << QStringList{"a.mp4", "b.mp4"} << false
        << "ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך 2 סרטונים.\n\nלא הומרו:\na.mp4\nb.mp4"
           "\n\nלא ניתן להפעיל את ffmpeg. ודאו שהוא מותקן."
        << "a.mp4: לא ניתן להפעיל את ffmpeg\nb.mp4: לא ניתן להפעיל את ffmpeg";
}

void TestWindow::failures_are_summed_up()
{
    QFETCH(QStringList, names);
    QFETCH(bool, converter_present);
    QFETCH(QString, text);
    QFETCH(QString, details);
    // Later tests need the real search path, so the guard puts it back on any way out of the
    // function, a failed check included.
    const QByteArray saved_path = qgetenv("PATH");
    auto restore = qScopeGuard([&] { qputenv("PATH", saved_path); });
    if (!converter_present) {
        // The search path is reduced to the inputs folder, which has no ffmpeg, and the window is
        // given a local path where nothing lies. Both places to find a converter are then empty.
        qputenv("PATH", QFile::encodeName(inputs->path()));
        tavrin.reset();
        make_window(inputs->filePath("no-ffmpeg-here"));
    }
    start_batch(names, outputs->path());
    wait_for_summary();
    QCOMPARE(dialogs.messages.first().warning, true);
    QCOMPARE(dialogs.messages.first().title, QString("סיום המרה קבוצתית"));
    QCOMPARE(dialogs.messages.first().text, text);
    // The converter's message names the input by its full path, which changes from run to run, so
    // the row holds a marker that is replaced here.
    QCOMPARE(dialogs.messages.first().details, details.replace("{inputs}", inputs->path()));
    // The failed files must leave nothing in the folder, not even a hidden or unfinished output.
    const QStringList left = QDir(outputs->path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left,
             converter_present ? QStringList({"flood_nokia.mp4", "ok_nokia.mp4"}) : QStringList());
}

// FFmpeg 9 no longer knows -vsync and -async; a converter that behaves as it does, lying beside the
// program, converts a batch of real clips with and without sound.
void TestWindow::batch_with_ffmpeg9_beside_the_program()
{
    QTemporaryDir program_folder;
    const QString local_converter = program_folder.filePath("ffmpeg");
    // The copy gets the path that the window is told to look at first, so it is used before any
    // ffmpeg on the search path.
    QVERIFY(QFile::copy(FFMPEG9_STANDIN, local_converter));
    // The owner needs the right to execute the copy, or it could not be started.
    QVERIFY(QFile::setPermissions(local_converter, QFile::ReadOwner | QFile::ExeOwner));
    tavrin.reset();
    make_window(local_converter);

    QStringList clips;
    for (const QString &name : {QString("with sound.mp4"), QString("silent.mkv")}) {
        QStringList arguments{"-v",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc2=size=160x120:duration=0.5"};
        if (name.startsWith("with sound"))
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << "sine=duration=0.5";
        clips << inputs->filePath(name);
        // The clips are made by the ffmpeg on the search path, not by the copy. The output path is
        // appended last, after the inputs, as ffmpeg expects.
        QCOMPARE(QProcess::execute("ffmpeg", arguments << clips.last()), 0);
    }
    start_batch_of(clips, outputs->path());
    wait_for_summary();
    QCOMPARE(dialogs.messages.first().text, all_converted_text(2));
    QCOMPARE(QDir(outputs->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"silent_nokia.mp4", "with sound_nokia.mp4"}));
}

void TestWindow::closing_during_a_batch_kills_the_converter()
{
    // The first file is finished, and its output must survive the closing. The second keeps the
    // converter busy.
    start_batch({"done.mp4", "sleep.mp4"}, outputs->path());
    QTRY_COMPARE(ui->drop_label->text(), now_converting_text(2, 2, "sleep.mp4"));
    // The text may change before the process is there. Waiting for the child itself makes sure
    // that closing meets a running converter.
    QTRY_VERIFY(child_running_with("sleep.mp4"));

    // The converter would sleep for a minute: only a prompt kill lets the window go this fast.
    QElapsedTimer closing;
    closing.start();
    // Destroying the window is the closing under test: the destructor must stop the batch before
    // it returns, so the time is measured around it.
    tavrin.reset();
    QVERIFY2(closing.elapsed() < 1'000, qPrintable(QString("%1 ms").arg(closing.elapsed())));

    QVERIFY(!child_running_with("sleep.mp4"));
    // The finished output stays, and the interrupted file leaves nothing, not even a hidden part
    // of it.
    QCOMPARE(QDir(outputs->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"done_nokia.mp4"});
    QVERIFY(dialogs.messages.isEmpty());
    // Closing must also release what the batch had claimed: the computer may sleep again and the
    // taskbar shows no progress. No summary and no call for attention follow.
    QCOMPARE(desktop.calls, QStringList({"awake", "may sleep"}));
    QCOMPARE(desktop.taskbar.last(), QString("hidden"));
}

void TestWindow::batch_keeps_the_computer_awake_and_shows_progress_data()
{
    QTest::addColumn<bool>("window_in_front");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("in front") << true << QStringList{"awake", "may sleep"};
    // The desktop is asked to draw attention just when the user is looking at another window, and
    // after the computer has been allowed to sleep.
    QTest::newRow("behind others") << false << QStringList{"awake", "may sleep", "attention"};
}

void TestWindow::batch_keeps_the_computer_awake_and_shows_progress()
{
    QFETCH(bool, window_in_front);
    QFETCH(QStringList, calls);
    // A second window that takes the front in the row "behind others". In the other row it is not
    // shown.
    QWidget other;
    if (window_in_front) {
        QApplication::setActiveWindow(tavrin.get());
        QTRY_VERIFY(tavrin->isActiveWindow());
    } else {
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!tavrin->isActiveWindow());
    }
    start_batch({"gate.mp4", "second.mp4"}, outputs->path());
    // The first file is held at the gate, so exactly these first calls can have been made: the
    // computer is kept awake and the taskbar starts at 0.0.
    QCOMPARE(desktop.calls, QStringList{"awake"});
    QCOMPARE(desktop.taskbar, QStringList{"0.0"});
    QFile(inputs->filePath("open-gate")).open(QIODevice::WriteOnly);
    wait_for_summary();
    QCOMPARE(desktop.calls, calls);
    QVERIFY2(climbs_through(desktop.taskbar, {"0.0", "50.0", "100.0"}),
             qPrintable(desktop.taskbar.join(' ')));
}

// The names to be read out leave away the emoji of the shown texts, and the icons get a word for
// what they picture.
void TestWindow::screen_readers_find_every_widget_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("icon") << "icon_label"
                          << "טלפון";
    QTest::newRow("title") << "title_label"
                           << "Tavrin";
    QTest::newRow("subtitle") << "subtitle_label"
                              << "עובד לכל המכשירים מבוססי MOCOR";
    QTest::newRow("drop zone") << "drop_frame"
                               << "אזור גרירה";
    QTest::newRow("inbox") << "upload_icon"
                           << "תיבת קבלה";
    QTest::newRow("drop text") << "drop_label"
                               << "גרור תיקייה או סרטונים לכאן או לחץ לבחירה ידנית";
    QTest::newRow("folder") << "btn_folder"
                            << "בחר לאן לשמור את הקבצים המוכנים";
    QTest::newRow("convert") << "btn_convert"
                             << "התחל המרה קבוצתית";
    QTest::newRow("progress") << "progress"
                              << "התקדמות ההמרה";
}

void TestWindow::screen_readers_find_every_widget()
{
    QFETCH(QString, field);
    QFETCH(QString, name);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(
        widget_named(*tavrin, field));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Besides its name each widget must offer a description, whose wording is left open here.
    QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
}

void TestWindow::keys_on_the_drop_zone_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens_chooser");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
    // Enter on the keypad arrives with KeypadModifier set. The drop zone must accept that modifier
    // while it refuses Control, so it cannot simply ask for no modifiers.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << false;
}

void TestWindow::keys_on_the_drop_zone()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens_chooser);
    activate();
    // The drop zone has the focus as soon as the window is active, without any Tab before.
    QCOMPARE(focused(), QString("drop_frame"));
    const QStringList picked{make_input("a.mp4")};
    // An answer is queued in the refusing rows too, so a chooser that opened by mistake would
    // change the selection and be noticed.
    dialogs.file_answers << picked;
    press(key, modifiers);
    QCOMPARE(dialogs.file_chooser_openings, opens_chooser ? 1 : 0);
    QCOMPARE(tavrin->file_paths(), opens_chooser ? picked : QStringList());
    QCOMPARE(ui->drop_label->text(), opens_chooser ? selection_text(1) : idle_drop_text());
    QCOMPARE(focused(), QString("drop_frame"));
}

void TestWindow::tab_order_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QStringList>("order"); // Tab from the drop zone, round to it again
    // A disabled button takes no focus, so Tab goes from the folder button straight back to the
    // drop zone.
    QTest::newRow("Convert disabled") << false << QStringList{"drop_frame", "btn_folder"};
    QTest::newRow("Convert enabled")
        << true << QStringList{"drop_frame", "btn_folder", "btn_convert"};
}

void TestWindow::tab_order()
{
    QFETCH(bool, ready);
    QFETCH(QStringList, order);
    if (ready) {
        dialogs.file_answers << QStringList{make_input("a.mp4")};
        dialogs.folder_answers << outputs->path();
        tavrin->select_files_dialog();
        tavrin->select_folder();
    }
    QCOMPARE(ui->btn_convert->isEnabled(), ready);
    activate();
    QCOMPARE(focused(), QString("drop_frame"));

    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        forward << focused();
    }
    // Starting from the first widget, the first Tab reaches the second, and the last one closes
    // the circle. An order of A, B, C is thus recorded as B, C, A.
    QCOMPARE(forward, order.mid(1) << order.first());

    QStringList backward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Shift+Tab reaches a widget as the key Backtab with Shift held, so it is sent in that
        // form.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        backward << focused();
    }
    // Backwards from the first widget comes the last, so the record is the plain reverse: C, B, A.
    QStringList reversed(order.rbegin(), order.rend());
    QCOMPARE(backward, reversed);
    // Passing over the widgets must press none of them. The one opening in the ready row comes
    // from the preparation above.
    QCOMPARE(dialogs.file_chooser_openings, ready ? 1 : 0);
}

// Files, folder and Convert, with no mouse: Enter on the drop zone, then Tab and Space.
void TestWindow::whole_job_by_keyboard()
{
    activate();
    dialogs.file_answers << QStringList{make_input("one.mp4")};
    dialogs.folder_answers << outputs->path();
    press(Qt::Key_Return);
    QCOMPARE(tavrin->file_paths().size(), 1);

    // The focus is still on the drop zone after its chooser closed, so one Tab leads to the folder
    // button.
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QString("btn_folder"));
    press(Qt::Key_Space);
    QCOMPARE(tavrin->output_folder(), outputs->path());

    // Convert can be reached now because the files and the folder have enabled it.
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QString("btn_convert"));
    press(Qt::Key_Space);
    QVERIFY(tavrin->batch_running());
    wait_for_summary();
    QVERIFY(QFile::exists(outputs->filePath("one_nokia.mp4")));
    // Convert had the focus and was disabled when the batch began, which takes the focus away from
    // it. It must end up on some widget of this window, or the next key would go nowhere.
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == tavrin.get());
}

void TestWindow::open_key_from_anywhere_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("drop zone") << "drop_frame";
    QTest::newRow("folder button") << "btn_folder";
    QTest::newRow("Convert") << "btn_convert";
}

void TestWindow::open_key_from_anywhere()
{
    QFETCH(QString, field);
    // The files and the folder are set first because the row for Convert needs that button enabled
    // to give it the focus.
    dialogs.file_answers << QStringList{make_input("a.mp4")};
    dialogs.folder_answers << outputs->path();
    tavrin->select_files_dialog();
    tavrin->select_folder();
    activate();
    widget_named(*tavrin, field)->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused(), field);

    const QStringList picked{make_input("b.mkv"), make_input("c.avi")};
    dialogs.file_answers << picked;
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Open);
    // One opening comes from the preparation and one from the key.
    QCOMPARE(dialogs.file_chooser_openings, 2);
    QCOMPARE(tavrin->file_paths(), picked);
    // With the focus on Convert the key must open the chooser without also pressing the button.
    QVERIFY(!tavrin->batch_running());
    QCOMPARE(tavrin->output_folder(), outputs->path());
}

void TestWindow::drop_zone_is_a_button_to_screen_readers()
{
    QAccessibleInterface *zone = QAccessible::queryAccessibleInterface(ui->drop_frame);
    QVERIFY(zone);
    // A frame has no such role of its own, so the window has to present the zone as a button for
    // screen readers to offer pressing it.
    QCOMPARE(zone->role(), QAccessible::Button);
    QCOMPARE(zone->text(QAccessible::Name), QString("אזור גרירה"));
    QCOMPARE(zone->text(QAccessible::Description),
             QString("גרור תיקייה או סרטונים לכאן או לחץ לבחירה ידנית"));
    QVERIFY(zone->state().focusable);

    QAccessibleActionInterface *actions = zone->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    dialogs.file_answers << QStringList{make_input("a.mp4")};
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The chooser is waited for, so the action may open it from a later event instead of within
    // the call.
    QTRY_COMPARE(dialogs.file_chooser_openings, 1);
    QCOMPARE(tavrin->file_paths().size(), 1);
}

void TestWindow::focus_shows_once_the_keyboard_is_used_data()
{
    QTest::addColumn<QStringList>("keys"); // from the start, the focus on the drop zone
    QTest::addColumn<QString>("field");    // where the focus ends
    QTest::addColumn<QColor>("mark");
    // The mark on Convert is white because the button, once enabled, is itself filled with the
    // accent colour, on which an accent edge would not show.
    const QColor accent("#7952b3"), white("#ffffff");
    QTest::newRow("Tab and back to the drop zone")
        << QStringList{"Tab", "Backtab"} << "drop_frame" << accent;
    QTest::newRow("folder button") << QStringList{"Tab"} << "btn_folder" << accent;
    QTest::newRow("Convert") << QStringList{"Tab", "Tab"} << "btn_convert" << white;
}

// Before any key, the focused drop zone looks as it always has; after one, the edge of what has
// the focus is drawn in the mark, and nothing else changes, nor moves.
void TestWindow::focus_shows_once_the_keyboard_is_used()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, field);
    QFETCH(QColor, mark);
    // Both choices are made so that Convert is enabled and the second Tab can reach it.
    dialogs.file_answers << QStringList{make_input("a.mp4")};
    dialogs.folder_answers << outputs->path();
    tavrin->select_files_dialog();
    tavrin->select_folder();
    activate();
    QCOMPARE(focused(), QString("drop_frame"));
    const auto layout = [&] {
        // Pending layout work is done first, so the positions returned are final and a shift
        // caused by the mark would be seen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return QList<QRect>{ui->drop_frame->geometry(),
                            ui->drop_label->geometry(),
                            ui->btn_folder->geometry(),
                            ui->btn_convert->geometry()};
    };
    const QList<QRect> unmarked_layout = layout();
    const QList<QWidget *> focusable{ui->drop_frame, ui->btn_folder, ui->btn_convert};
    // Pictures of the three widgets before any key, to compare with pixel by pixel afterwards.
    QList<QImage> unmarked;
    for (QWidget *widget : focusable)
        unmarked << snapshot(widget);
    QCOMPARE(border_of(ui->drop_frame), QColor("#2d3142"));

    for (const QString &key : keys)
        press(key == "Tab" ? Qt::Key_Tab : Qt::Key_Backtab,
              key == "Tab" ? Qt::NoModifier : Qt::ShiftModifier);
    QCOMPARE(focused(), field);
    QCOMPARE(layout(), unmarked_layout);
    for (qsizetype i = 0; i < focusable.size(); ++i) {
        QWidget *widget = focusable.at(i);
        const QImage now = snapshot(widget);
        // The widgets without the focus must look exactly as before, including the drop zone,
        // which had the focus until the Tab.
        if (widget->objectName() != field) {
            QCOMPARE(now, unmarked.at(i));
            continue;
        }
        QCOMPARE(border_of(widget), mark);
        // Leaves out an edge two pixels wide, where the mark may be drawn. Everything further in
        // must be unchanged.
        const QRect inside = widget->rect().adjusted(2, 2, -2, -2);
        QCOMPARE(now.copy(inside), unmarked.at(i).copy(inside));
    }
}

void TestWindow::mouse_hides_the_focus_until_a_key_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("shows_focus");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape) << true;
    QTest::newRow("Ctrl+O, cancelled") << QKeySequence(QKeySequence::Open) << true;
    // A modifier key alone is no use of the keyboard in this sense, since it is also held during
    // mouse clicks, so it must not bring the mark back.
    QTest::newRow("Shift alone") << QKeySequence(Qt::Key_Shift) << false;
}

// A mouse press puts the window back as it looked before any key; a key shows the focus again.
void TestWindow::mouse_hides_the_focus_until_a_key()
{
    QFETCH(QKeySequence, key);
    QFETCH(bool, shows_focus);
    activate();
    const QImage untouched = snapshot(tavrin.get());
    // Going forward and back leaves the focus where it was, so any difference from the first
    // picture is the mark alone.
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), QString("drop_frame"));
    QVERIFY(snapshot(tavrin.get()) != untouched);

    QTest::mouseClick(ui->drop_label, Qt::LeftButton); // the chooser, cancelled
    QCOMPARE(dialogs.file_chooser_openings, 1);
    QCOMPARE(focused(), QString("drop_frame"));
    // The focus stays on the drop zone, and just its mark goes. The whole window is compared, so
    // nothing else may have changed either.
    QCOMPARE(snapshot(tavrin.get()), untouched);

    QTest::keySequence(QApplication::focusWidget(), key);
    QCOMPARE(focused(), QString("drop_frame"));
    // For Shift the picture must still equal the first one. For the other keys the mark makes it
    // differ.
    QCOMPARE(snapshot(tavrin.get()) != untouched, shows_focus);
}

void TestWindow::long_names_fit_the_window_data()
{
    QTest::addColumn<bool>("folder"); // the folder button, or else the drop text during a batch
    QTest::addColumn<QString>("name");
    // -1: the name as it is; else that many letters past the longest start of the name that fits,
    // with its extension
    QTest::addColumn<int>("past_fit");
    QTest::addColumn<bool>("shortened");
    // Mixes right-to-left and left-to-right words, which must still be measured and shortened as
    // one name.
    const QString hebrew = "הסרט התיעודי המלא על Watergate - מאחורי הקלעים, ראיונות וסצנות "
                           "שנמחקו (גרסת הבמאי המלאה).mp4";
    // Has emoji made of more than one UTF-16 unit, so letters and units do not match one to one.
    const QString emoji
        = "🎬 Watergate 🎥 family trip to the mountains 🏔️ with grandma and "
          "grandpa 👵👴 summer ☀️ full version.mp4";
    // The names of the drop text rows contain "gate" like the other held inputs, Watergate
    // included, so the batch waits while the window is measured.
    for (const bool folder : {false, true}) {
        const char *place = folder ? "folder" : "drop text";
        QTest::addRow("%s: short", place) << folder << "gate.mp4" << -1 << false;
        // The pair of 0 and 1 letters past the fit pins the limit from both sides: the widest name
        // that fits stays whole, and one letter more shortens it.
        QTest::addRow("%s: exactly fitting", place) << folder << LONG_LATIN_NAME << 0 << false;
        QTest::addRow("%s: a letter too wide", place) << folder << LONG_LATIN_NAME << 1 << true;
        QTest::addRow("%s: long latin", place) << folder << LONG_LATIN_NAME << -1 << true;
        QTest::addRow("%s: long hebrew", place) << folder << hebrew << -1 << true;
        QTest::addRow("%s: long with emoji", place) << folder << emoji << -1 << true;
    }
}

// A name is shown within the window's 520 pixels, shortened in its middle where it must be, and
// spoken and shown as a tool tip whole.
void TestWindow::long_names_fit_the_window()
{
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(int, past_fit);
    QFETCH(bool, shortened);
    // Taken before any name is shown, so a name that made the window grow would be noticed.
    const QSize window_size = tavrin->size();
    // No name may need more than the widest of the window's fixed parts, the progress bar of a
    // batch among them.
    const int minimum_width = std::max(tavrin->minimumSizeHint().width(),
                                       folder ? 0 : ui->progress->width());
    // The cast gives both branches one type, so the rest of the test can treat the button and the
    // label alike.
    QWidget *widget = folder ? static_cast<QWidget *>(ui->btn_folder) : ui->drop_label;
    const QString lead = folder ? "📍 יעד: " : "";
    // The room the text has: the drop zone's inside, or the window less the drop zone's margins
    // and the button's padding.
    const int button_padding = ui->btn_folder->sizeHint().width()
                               - line_width(ui->btn_folder, ui->btn_folder->text());
    // Worked out at each call, because the window is resized further down. For the button at first
    // it is 520 - 2 * 40 = 440 less the padding.
    const auto room = [&] {
        return folder ? tavrin->width() - 2 * ui->drop_frame->x() - button_padding
                      : ui->drop_frame->layout()->contentsRect().width();
    };

    // Finds by measuring how many letters fit, since that depends on the fonts of the machine. The
    // loop stops when one letter more, with the lead and the extension, would be too wide.
    if (past_fit >= 0) {
        const QString extension = name.right(4);
        qsizetype fitting = 0;
        while (line_width(widget, lead + name.left(fitting + 1) + extension) <= room())
            ++fitting;
        // With past_fit 0 this is the widest name that fits, and with 1 it has the very letter
        // that the loop turned down.
        name = name.left(fitting + past_fit) + extension;
    }
    if (folder) {
        dialogs.folder_answers << "/tmp/" + name;
        tavrin->select_folder();
    } else {
        start_batch({name}, outputs->path());
    }
    const QString full = folder ? lead + name : now_converting_text(1, 1, name);
    // The name for screen readers is waited for because it holds the whole text even where the
    // shown one is shortened. More may follow it, such as the time left, so just its start is
    // compared.
    if (!folder)
        QTRY_VERIFY(ui->drop_label->accessibleName().startsWith(spoken(full)));
    settle();

    const auto shown = [&] { return widget->property("text").toString(); };
    // The name stands in the last line of the text. Cutting off the lead leaves the name alone for
    // the button, and the lead is empty for the drop text.
    const auto shown_name = [&] { return shown().split('\n').last().mid(lead.size()); };
    const auto check_fits = [&] {
        QVERIFY(widget->sizeHint().width() <= widget->width());
        QVERIFY(widget->width() <= tavrin->width() - 2 * ui->drop_frame->x());
        for (const QString &line : shown().split('\n'))
            QVERIFY2(line_width(widget, line) <= room(), qPrintable(line));
    };
    QCOMPARE(tavrin->size(), window_size);
    // The smallest width of the window must not follow the name, or a long one would force the
    // window wider.
    QCOMPARE(tavrin->minimumSizeHint().width(), minimum_width);
    check_fits();
    QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), spoken(full));
    if (shortened) {
        // The user can still read the whole name in the tool tip when the text shows just part of
        // it.
        QCOMPARE(widget->toolTip(), full);
        QVERIFY2(shown_name().contains("…"), qPrintable(shown()));
        // The beginning and the extension both survive, so the cut lies between them.
        QVERIFY(shown_name().startsWith(name.left(8)));
        QVERIFY(shown_name().endsWith(name.right(4)));
    } else {
        QCOMPARE(shown(), full);
    }

    // Wider, the window shows more of the name; back at its size, as much as before.
    const QString at_first = shown();
    // With 400 pixels more the text must be fitted again, which shows that the whole name was kept
    // and not replaced by its shortened form.
    tavrin->resize(tavrin->width() + 400, tavrin->height());
    settle();
    check_fits();
    if (shortened)
        QVERIFY2(shown_name().size() > at_first.split('\n').last().size() - lead.size(),
                 qPrintable(shown()));
    else
        QCOMPARE(shown(), full);
    tavrin->resize(window_size);
    settle();
    // The same text must return exactly, so shortening works from the whole name and the room and
    // not from what was shown last.
    QCOMPARE(shown(), at_first);

    if (!folder) {
        // Lets the held conversion finish, so the test also sees that the idle text comes back and
        // that the window keeps its size.
        QFile(inputs->filePath("open-gate")).open(QIODevice::WriteOnly);
        wait_for_summary();
        settle();
        QCOMPARE(ui->drop_label->text(), idle_drop_text());
        QCOMPARE(tavrin->size(), window_size);
    }
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
