/*
 * Sends synthetic drag-and-drop events to the main window and checks what it then selects, shows,
 * warns about and converts. Before each test row init() builds a temporary tree of empty files and
 * a new window, and cleanup() takes both away; scripted dialogs supply the answers and record the
 * messages. A drop is accepted or refused at once, but its videos arrive later from a search
 * thread, so the tests compare the action directly and poll for the selection. Some tests replace
 * the folder listing with slow_scan(), which the shared scan_gate can hold; they must open the
 * gate again, or those threads would stay blocked. Closing the program during a search is tested
 * in a separate process, because the exit itself is what counts.
 */
#include "app/tavrin.h"
#include "conversion/provisioning.h"
#include "dnd/folder_scan.h"
#include "processes.h"
#include "test_files.h"
#include "threads/owned_thread.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace {

// In English: "File type not supported", and "Please drag only video files or folders that contain
// video." Both are compared as whole strings, so a change of wording in the window has to be
// repeated here.
const QString WARNING_TITLE = "סוג קובץ לא נתמך";
const QString WARNING_TEXT = "נא לגרור קבצי וידאו בלבד או תיקיות המכילות וידאו.";

// Paths are not checked, so missing files and broken links can be dropped too. The events in
// drop_onto() keep only a pointer to the data; a temporary passed as *file_urls(...) lives just
// long enough, until the full expression ends.
std::unique_ptr<QMimeData> file_urls(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Carries no URLs, so the window has to find the paths by parsing the text.
std::unique_ptr<QMimeData> plain_text(const QString &text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// The events the toolkit delivers for a drag that enters the zone and is released over it.
// Gives the action the drop was taken with, or IgnoreAction when it was refused.
Qt::DropAction drop_onto(QWidget *target,
                         const QMimeData &data,
                         Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    const QPoint at = target->rect().center();
    // All three actions are on offer, so a result of CopyAction is the window's own choice.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the enter event gets neither a move nor a drop from the toolkit, so
    // the sequence stops here as well.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, keys);
    // Accepted before it is sent: a target that leaves move events alone still gets the drop, and
    // only an explicit ignore() refuses it.
    move.accept();
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Lists folders as the system does, except that a folder named "sub" waits while the test holds it
// shut, as a slow network share or a sleeping disk does.
struct ScanGate
{
    // Guards the three values below. The search threads and the test thread both use them, so
    // every access takes this lock.
    std::mutex guard;
    std::condition_variable changed;
    // Open from the start, so slow_scan() delays nothing until a test calls hold_scans(true).
    bool open = true;
    int entered = 0; // listings of held folders begun, and ended
    int left = 0;
};
// Global because slow_scan() is a plain function with no other way to reach it, and because it
// must outlive the windows: a search left behind by a closed window still locks it. The counts are
// never reset, so tests compare against the value they read at their start.
ScanGate scan_gate;

// Runs on the search threads, in place of the usual listing.
void slow_scan(const QString &folder, FolderContents &contents)
{
    // Goes by the end of the path: ".../clips/sub" is held, while ".../clips" and ".../my clips"
    // are listed at once even with the gate shut.
    const bool held = folder.endsWith("/sub");
    if (held) {
        // The entry is counted before the wait, so a test that sees the count rise knows that this
        // listing has reached the gate. wait() gives up the lock while it sleeps, which lets other
        // searches enter and the test open the gate.
        std::unique_lock lock(scan_gate.guard);
        ++scan_gate.entered;
        scan_gate.changed.wait(lock, [] { return scan_gate.open; });
    }
    // The lock is already released here, so listings let through together do not queue behind one
    // another.
    scan_folder_portable(folder, contents);
    if (held) {
        std::lock_guard lock(scan_gate.guard);
        ++scan_gate.left;
    }
}

// Shutting the gate affects listings that reach it afterwards; opening it also frees those asleep.
// Several searches can be asleep at once, hence notify_all(). Opening an open gate changes
// nothing, so a test may do it by hand and again through its scope guard.
void hold_scans(bool held)
{
    std::lock_guard lock(scan_gate.guard);
    scan_gate.open = !held;
    scan_gate.changed.notify_all();
}

int held_scans_entered()
{
    std::lock_guard lock(scan_gate.guard);
    return scan_gate.entered;
}

// Also true when no held listing has begun, so tests first wait for held_scans_entered() to rise.
// It says that the listings returned, not that their threads have ended.
bool held_scans_all_left()
{
    std::lock_guard lock(scan_gate.guard);
    return scan_gate.left == scan_gate.entered;
}

} // namespace

// Slots ending in _data are not tests: Qt Test calls them to fill the table from which the slot of
// the same name fetches its row.
class TestDropWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drop_becomes_the_selection_data();
    void drop_becomes_the_selection();
    void drop_without_videos_warns_and_keeps_the_selection_data();
    void drop_without_videos_warns_and_keeps_the_selection();
    void bad_entries_beside_a_video_pass_silently_data();
    void bad_entries_beside_a_video_pass_silently();
    void only_the_drop_zone_takes_drops();
    void drop_is_taken_as_a_copy_data();
    void drop_is_taken_as_a_copy();
    void drop_during_a_batch_joins_it();
    void search_keeps_the_window_live();
    void closing_waits_once_for_every_held_search();
    void closing_during_a_search_ends_the_program_data();
    void closing_during_a_search_ends_the_program();
    void converting_a_folder_into_itself_again();

private:
    QString video_path(const QString &relative) const { return videos_.filePath(relative); }
    void choose_output_folder();

    // videos_ is emptied after every row, but output_ is not. Only drop_during_a_batch_joins_it()
    // converts into output_; a second test doing so would find the first one's results there.
    QTemporaryDir videos_;
    QTemporaryDir output_;
    // The order of these three matters: members are destroyed last to first, so the widget access
    // goes before the window, and the window before the dialogs it reports to.
    ScriptedDialogs dialogs_;
    std::unique_ptr<Tavrin> tavrin_;
    std::unique_ptr<WindowWidgets> ui_;
};

// clips/        one.mp4  two.AVI  notes.txt  sub/three.mkv
// my clips/     four.mov
// nothing/      readme.txt
// done/         one_nokia.mp4  sub/two_2_NOKIA.MP4  (results of earlier runs)
// single.WMV  other.txt  dangling.mp4 -> gone.mp4  loop.mp4 -> loop.mp4
void TestDropWindow::init()
{
    // A failed check in init() makes Qt Test skip the body of the row, so no test runs on half a
    // tree.
    QVERIFY(videos_.isValid() && output_.isValid());
    QDir dir(videos_.path());
    for (const char *folder : {"clips/sub", "my clips", "nothing", "done/sub"})
        QVERIFY(dir.mkpath(QString::fromUtf8(folder)));
    for (const char *file : {"clips/one.mp4",
                             "clips/two.AVI",
                             "clips/notes.txt",
                             "clips/sub/three.mkv",
                             "my clips/four.mov",
                             "nothing/readme.txt",
                             "done/one_nokia.mp4",
                             "done/sub/two_2_NOKIA.MP4",
                             "single.WMV",
                             "other.txt"}) {
        // Opened and closed without writing a byte. The tests still expect these files to be
        // selected, so a video is told by its name alone, and two.AVI and single.WMV show that
        // case does not matter.
        QFile f(video_path(QString::fromUtf8(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A relative link target is looked up from the link's own folder. gone.mp4 is never created,
    // and loop.mp4 leads back to itself, so neither link reaches a file although both names look
    // like videos.
    QCOMPARE(::symlink("gone.mp4", QFile::encodeName(video_path("dangling.mp4")).constData()), 0);
    QCOMPARE(::symlink("loop.mp4", QFile::encodeName(video_path("loop.mp4")).constData()), 0);

    // Drops the messages and answers of the previous row before the new window can use them.
    dialogs_ = ScriptedDialogs{};
    tavrin_ = std::make_unique<Tavrin>(dialogs_, FAKE_FFMPEG, ConverterDownload{});
    ui_ = std::make_unique<WindowWidgets>(*tavrin_);
}

// The window goes before the files it may still be searching. A test may already have reset both
// pointers, in which case these resets do nothing. removeRecursively() deletes the top folder too,
// and QTemporaryDir creates it only once, so it is made again for the next init().
void TestDropWindow::cleanup()
{
    ui_.reset();
    tavrin_.reset();
    QDir(videos_.path()).removeRecursively();
    QDir().mkpath(videos_.path());
}

void TestDropWindow::choose_output_folder()
{
    // The answer has to be in place first, because select_folder() asks the dialog for the folder
    // during the call.
    dialogs_.folder_answers = {output_.path()};
    tavrin_->select_folder();
    QCOMPARE(tavrin_->output_folder(), output_.path());
}

void TestDropWindow::drop_becomes_the_selection_data()
{
    QTest::addColumn<bool>("as_text");
    // Also the expected state of the convert button: a selection without an output folder must
    // leave it disabled.
    QTest::addColumn<bool>("folder_chosen");
    QTest::newRow("file urls, no output folder yet") << false << false;
    QTest::newRow("file urls, output folder chosen") << false << true;
    QTest::newRow("plain text, output folder chosen") << true << true;
}

void TestDropWindow::drop_becomes_the_selection()
{
    QFETCH(bool, as_text);
    QFETCH(bool, folder_chosen);
    if (folder_chosen)
        choose_output_folder();

    // The entry that is no video sits between the two that count, so the expected list also shows
    // that the order of the drop is kept.
    const QStringList dropped{video_path("my clips"),
                              video_path("other.txt"),
                              video_path("single.WMV")};
    const std::unique_ptr<QMimeData> data
        = as_text ? plain_text(QString("{%1} %2 \"%3\"").arg(dropped[0], dropped[1], dropped[2]))
                  : file_urls(dropped);
    QCOMPARE(drop_onto(ui_->drop_frame, *data), Qt::CopyAction);

    const QStringList expected{video_path("my clips/four.mov"), video_path("single.WMV")};
    // The QTRY macros run the event loop while they poll, which is what lets the search thread's
    // result reach the window.
    QTRY_COMPARE(tavrin_->file_paths(), expected);
    QCOMPARE(ui_->drop_label->text(), selection_text(2));
    QCOMPARE(ui_->btn_convert->isEnabled(), folder_chosen);
    QCOMPARE(dialogs_.messages.size(), 0);

    // A second drop replaces the first; the folder's own videos come before its subfolder's.
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("clips")})), Qt::CopyAction);
    QTRY_COMPARE(tavrin_->file_paths(),
                 QStringList({video_path("clips/one.mp4"),
                              video_path("clips/two.AVI"),
                              video_path("clips/sub/three.mkv")}));
    QCOMPARE(ui_->drop_label->text(), selection_text(3));
    QCOMPARE(ui_->btn_convert->isEnabled(), folder_chosen);
}

void TestDropWindow::drop_without_videos_warns_and_keeps_the_selection_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("a file that is no video") << QStringList{"other.txt"} << QString();
    QTest::newRow("a folder without videos") << QStringList{"nothing"} << QString();
    // Both files in this folder end in _nokia before the extension, one of them in capitals and
    // numbered; a folder search must pass over such names.
    QTest::newRow("a folder of earlier results only") << QStringList{"done"} << QString();
    QTest::newRow("a path that no longer exists") << QStringList{"gone.mp4"} << QString();
    QTest::newRow("a dangling link") << QStringList{"dangling.mp4"} << QString();
    QTest::newRow("a link loop") << QStringList{"loop.mp4"} << QString();
    QTest::newRow("an empty url list") << QStringList{} << QString();
    QTest::newRow("empty text") << QStringList{} << "";
    QTest::newRow("text naming no video") << QStringList{} << "{DIR/nothing} DIR/other.txt";
}

void TestDropWindow::drop_without_videos_warns_and_keeps_the_selection()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    choose_output_folder();
    // Puts a known selection in place, so that the checks below can tell "kept" from "empty".
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("single.WMV")})), Qt::CopyAction);
    QTRY_COMPARE(tavrin_->file_paths(), QStringList{video_path("single.WMV")});

    std::unique_ptr<QMimeData> data;
    // A null text marks a row that drops URLs. A row with a text set, even one of no length, is
    // dropped as plain text, so isEmpty() would not do here.
    if (text.isNull()) {
        QStringList paths;
        for (const QString &url : urls)
            paths << video_path(url);
        data = file_urls(paths);
    } else {
        // The rows write DIR for the temporary folder, and its real path is filled in here.
        data = plain_text(text.replace("DIR", videos_.path()));
    }
    // Accepted although it holds no video: the kind of data decides that, and the contents are
    // judged only by the search that follows.
    QCOMPARE(drop_onto(ui_->drop_frame, *data), Qt::CopyAction);

    // Waiting for the warning also shows that the search is over; without it the unchanged
    // selection below would prove nothing.
    QTRY_COMPARE(dialogs_.messages.size(), 1);
    QVERIFY(dialogs_.messages[0].warning);
    QCOMPARE(dialogs_.messages[0].title, WARNING_TITLE);
    QCOMPARE(dialogs_.messages[0].text, WARNING_TEXT);
    QCOMPARE(tavrin_->file_paths(), QStringList{video_path("single.WMV")});
    QCOMPARE(ui_->drop_label->text(), selection_text(1));
    QVERIFY(ui_->btn_convert->isEnabled());
}

void TestDropWindow::bad_entries_beside_a_video_pass_silently_data()
{
    QTest::addColumn<bool>("as_text");
    QTest::addColumn<qsizetype>("missing_paths");
    QTest::newRow("a few, as file urls") << false << qsizetype(2);
    QTest::newRow("a million, as text") << true << qsizetype(1'000'000);
}

void TestDropWindow::bad_entries_beside_a_video_pass_silently()
{
    QFETCH(bool, as_text);
    QFETCH(qsizetype, missing_paths);
    // Each of these four would bring up the warning if dropped alone.
    QStringList dropped{video_path("dangling.mp4"),
                        video_path("loop.mp4"),
                        video_path("nothing"),
                        video_path("other.txt")};
    for (qsizetype i = 0; i < missing_paths; ++i)
        dropped << video_path(QString("gone %1.mp4").arg(i));
    // Comes last, so the search has to get through every missing path before it finds the one
    // video.
    dropped << video_path("single.WMV");
    // Gives {first} {second} {third}. The braces are needed because names such as "gone 0.mp4"
    // contain a space.
    const std::unique_ptr<QMimeData> data = as_text ? plain_text('{' + dropped.join("} {") + '}')
                                                    : file_urls(dropped);

    QCOMPARE(drop_onto(ui_->drop_frame, *data), Qt::CopyAction);
    // A million look-ups take a while on a busy machine; the window is not held up meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(tavrin_->file_paths(), QStringList{video_path("single.WMV")}, 60'000);
    QCOMPARE(ui_->drop_label->text(), selection_text(1));
    QCOMPARE(dialogs_.messages.size(), 0);
}

void TestDropWindow::only_the_drop_zone_takes_drops()
{
    QVERIFY(ui_->drop_frame->acceptDrops());
    // findChildren() returns only descendants, so the window itself is added. It matters because
    // Qt offers a drag to the nearest ancestor that accepts drops, which would widen the zone
    // unnoticed.
    const QList<QWidget *> others = tavrin_->findChildren<QWidget *>() << tavrin_.get();
    for (QWidget *widget : others) {
        if (widget != ui_->drop_frame)
            QVERIFY2(!widget->acceptDrops(), widget->metaObject()->className());
    }

    // Holds neither URLs nor text, so it must be refused at the enter event.
    QMimeData image;
    image.setData("image/png", QByteArray("\x89PNG"));
    QCOMPARE(drop_onto(ui_->drop_frame, image), Qt::IgnoreAction);
    // There is no result to wait for, so pending events get one pass in which an unwanted dialog
    // or selection could show up.
    QCoreApplication::processEvents();
    QCOMPARE(dialogs_.messages.size(), 0);
    QVERIFY(tavrin_->file_paths().isEmpty());
}

void TestDropWindow::drop_is_taken_as_a_copy_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::newRow("no key held") << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("shift held, which proposes a move") << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

// Reporting a move would tell the source of the drag that it may delete the originals.
void TestDropWindow::drop_is_taken_as_a_copy()
{
    QFETCH(Qt::KeyboardModifiers, keys);
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("single.WMV")}), keys),
             Qt::CopyAction);
    QTRY_COMPARE(tavrin_->file_paths(), QStringList{video_path("single.WMV")});
}

// Videos dropped while a file converts join the batch: the total grows, the summary counts them
// all, and a name that comes twice gets a numbered output instead of replacing the first.
void TestDropWindow::drop_during_a_batch_joins_it()
{
    QTemporaryDir gate_dir;
    QVERIFY(gate_dir.isValid());
    const QString gate = gate_dir.filePath("open");
    // Names a file that does not exist yet; the conversion of gate.mp4 stays unfinished until the
    // test creates it. Set before the click, because a child process gets the environment as it is
    // when it starts.
    qputenv("FAKE_FFMPEG_GATE", QFile::encodeName(gate));
    const auto unset = qScopeGuard([] { qunsetenv("FAKE_FFMPEG_GATE"); });
    QVERIFY(QDir(videos_.path()).mkpath("again"));
    for (const char *file : {"gate.mp4", "again/one.mp4"}) {
        QFile made(video_path(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }

    choose_output_folder();
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("gate.mp4")})), Qt::CopyAction);
    QTRY_COMPARE(tavrin_->file_paths(), QStringList{video_path("gate.mp4")});
    ui_->btn_convert->click();
    QVERIFY(tavrin_->batch_running());
    QTRY_COMPARE(ui_->drop_label->text(), now_converting_text(1, 1, "gate.mp4"));

    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("clips")})), Qt::CopyAction);
    // One file in the batch plus the three videos of clips makes 4. Waiting for it before the next
    // drop fixes the order of the two files called one.mp4, and so which of them gets the numbered
    // name.
    QTRY_COMPARE(ui_->drop_label->text(), now_converting_text(1, 4, "gate.mp4"));
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("again/one.mp4")})), Qt::CopyAction);
    QTRY_COMPARE(ui_->drop_label->text(), now_converting_text(1, 5, "gate.mp4"));
    // The first file is still held, so adding to the batch must not have moved the progress.
    QCOMPARE(ui_->progress->percent(), 0.0);

    // Creating the file is enough to let the conversions go on; nothing is written to it.
    QFile opened(gate);
    QVERIFY(opened.open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(!tavrin_->batch_running(), 20000);
    QCOMPARE(dialogs_.messages.size(), 1);
    QVERIFY2(dialogs_.messages[0].text.contains(converted_text(5, 5)),
             qPrintable(dialogs_.messages[0].text));
    // A finished batch empties the selection, and that alone disables the button, since an output
    // folder is still chosen.
    QVERIFY(tavrin_->file_paths().isEmpty());
    QVERIFY(!ui_->btn_convert->isEnabled());
    // Pairs of output and input. Every output is an .mp4 whatever the input was, and the number
    // goes before the suffix: one_2_nokia.mp4.
    const QList<QPair<QString, QString>> made{{"gate_nokia.mp4", "gate.mp4"},
                                              {"one_nokia.mp4", "clips/one.mp4"},
                                              {"two_nokia.mp4", "clips/two.AVI"},
                                              {"three_nokia.mp4", "clips/sub/three.mkv"},
                                              {"one_2_nokia.mp4", "again/one.mp4"}};
    // The fake converter writes the path of its input into the output, so the contents show which
    // source each result came from.
    for (const auto &[output, input] : made)
        QCOMPARE(read_all(output_.filePath(output)),
                 "converted:" + QFile::encodeName(video_path(input)));
}

// A folder that lists slowly holds up neither the window nor the user: the window paints and
// answers meanwhile, a new drop replaces the search, and Esc ends it.
void TestDropWindow::search_keeps_the_window_live()
{
    tavrin_->set_folder_scan(slow_scan);
    tavrin_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tavrin_.get()));
    // The Esc key below goes to QApplication::focusWidget(), which is null unless the window is
    // active.
    QApplication::setActiveWindow(tavrin_.get());
    QVERIFY(QTest::qWaitForWindowActive(tavrin_.get()));
    choose_output_folder();
    hold_scans(true);
    // A failed check returns from the test early; without this guard the held threads would stay
    // blocked.
    auto open_gate = qScopeGuard([] { hold_scans(false); });

    // Held in clips/sub, after clips' own two videos.
    const int entered = held_scans_entered();
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("clips")})), Qt::CopyAction);
    QTRY_COMPARE(held_scans_entered(), entered + 1);
    QTRY_COMPARE(ui_->drop_label->text(), searching_text(2));
    QVERIFY(tavrin_->searching());
    EventCounter paints(ui_->drop_label, QEvent::Paint);
    // update() only schedules a paint, so the count rises only if the window's event loop is
    // turning. The zero timer below tests the same for timers.
    ui_->drop_label->update();
    QTRY_VERIFY(paints.count > 0);
    bool timer_ran = false;
    QTimer::singleShot(0, this, [&] { timer_ran = true; });
    QTRY_VERIFY(timer_ran);

    // A second drop replaces the held search; the held one's videos never arrive.
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("my clips")})), Qt::CopyAction);
    // Arrives with the gate still shut, because "my clips" does not end in "/sub".
    QTRY_COMPARE(tavrin_->file_paths(), QStringList{video_path("my clips/four.mov")});
    QCOMPARE(ui_->drop_label->text(), selection_text(1));
    QVERIFY(ui_->btn_convert->isEnabled());

    // Esc ends a search and leaves the selection as it was.
    QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({video_path("clips/sub")})), Qt::CopyAction);
    // This time the dropped folder itself is held, so nothing has been found yet and the label
    // counts 0.
    QTRY_COMPARE(held_scans_entered(), entered + 2);
    QCOMPARE(ui_->drop_label->text(), searching_text(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Checked without polling: for the window the search ends with the key press, although its
    // thread is still blocked at the gate.
    QVERIFY(!tavrin_->searching());
    QCOMPARE(ui_->drop_label->text(), selection_text(1));
    QVERIFY(ui_->btn_convert->isEnabled());

    // The held searches end now and post what they found, which must not reach the selection.
    hold_scans(false);
    // The order matters: the listings return, then the threads end, and by then whatever they post
    // is in the queue. The processEvents() that follows delivers it, so a late result would show
    // in the checks below.
    QTRY_VERIFY(held_scans_all_left() && !thread_running_named("tavrin search"));
    QCoreApplication::processEvents();
    QCOMPARE(tavrin_->file_paths(), QStringList{video_path("my clips/four.mov")});
    QCOMPARE(ui_->drop_label->text(), selection_text(1));
    QCOMPARE(dialogs_.messages.size(), 0);
}

// Searches replaced while their folders were held are still in their listings when the window goes:
// it waits for them all within one brief wait, not one after another.
void TestDropWindow::closing_waits_once_for_every_held_search()
{
    constexpr int HELD_SEARCHES = 4;
    tavrin_->set_folder_scan(slow_scan);
    hold_scans(true);
    auto open_gate = qScopeGuard([] { hold_scans(false); });
    const int entered = held_scans_entered();
    for (int search = 1; search <= HELD_SEARCHES; ++search) {
        tavrin_->handle_drop({video_path("clips/sub")});
        // Each search must reach the gate before the next one replaces it, so that four listings
        // are really held at once when the window closes.
        QTRY_COMPARE(held_scans_entered(), entered + search);
    }

    QElapsedTimer closing;
    closing.start();
    ui_.reset();
    tavrin_.reset();
    const qint64 closed_after_ms = closing.elapsed();
    // One shared wait stays below two brief waits; four waits in a row would take about four and
    // fail.
    QVERIFY2(closed_after_ms < 2 * OwnedThread::BRIEF_WAIT.count(),
             qPrintable(QString("%1 ms").arg(closed_after_ms)));

    // The window is gone, but the searches it left behind must still run to their end. Waiting for
    // them here also keeps them out of the next test.
    hold_scans(false);
    QTRY_VERIFY(held_scans_all_left() && !thread_running_named("tavrin search"));
}

void TestDropWindow::closing_during_a_search_ends_the_program_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<int>("runs");
    // A folder on a share that stopped answering holds its listing for good: the program must end
    // all the same, as a user who gives up on the search expects.
    QTest::newRow("never answers") << "hanging" << 1;
    // A slow share: the search, left behind, is still at work while the program ends, which must
    // not pull what it reads from under it. The sanitizer builds see it when it does, in most runs
    // of the program: a few runs make a miss unlikely.
    QTest::newRow("answers slowly") << "slow" << 5;
}

void TestDropWindow::closing_during_a_search_ends_the_program()
{
    QFETCH(QString, listing);
    QFETCH(int, runs);
    // Whatever the program waits for at its close, a loaded machine may stretch; a program that
    // waited for the listing would never end.
    constexpr int EXIT_LIMIT_MS = 3'000;
    const QString tree = video_path("share");
    // Folder 0 is the share itself and the others are lesson 1 to lesson 30: 31 folders with 93
    // files, which gives the slow listing plenty still to do at the close.
    for (int folder = 0; folder <= 30; ++folder) {
        const QString lesson = folder == 0 ? tree : QString("%1/lesson %2").arg(tree).arg(folder);
        QVERIFY(QDir().mkpath(lesson));
        for (const char *name : {"part 1.mp4", "part 2.MTS", "notes.txt"})
            QVERIFY(write_file(lesson + '/' + name, "v"));
    }
    for (int run = 1; run <= runs; ++run) {
        QProcess program;
        program.start(STUCK_SEARCH_PROGRAM, {listing, tree});
        QVERIFY(program.waitForStarted());
        // Covers the early returns of failed checks, so that a hanging program does not outlive
        // the test. After a normal exit it has no effect.
        const auto kill_still_running = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        // Output can arrive in pieces, so this reads on until a whole line is there. The time
        // limit starts only after that line, which keeps a slow start of the program out of it.
        while (!program.canReadLine())
            QVERIFY2(program.waitForReadyRead(30'000), program.readAllStandardError().constData());
        QCOMPARE(program.readLine(), QByteArray("closing\n"));

        QElapsedTimer closing;
        closing.start();
        QVERIFY2(program.waitForFinished(EXIT_LIMIT_MS),
                 qPrintable(QString("still running %1 ms after the close").arg(closing.elapsed())));
        // Looked at before the exit code, so that a failure shows the sanitizer's report and not
        // just a number.
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"),
                 errors.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
}

// "Save next to the originals": each run must replace the results of the one before, never convert
// them again nor move on to numbered names.
void TestDropWindow::converting_a_folder_into_itself_again()
{
    // Serves as both the dropped folder and the output folder.
    const QString home = video_path("home");
    QVERIFY(QDir().mkpath(home));
    const auto in_home = [&](const QString &name) { return home + '/' + name; };
    const auto write = [](const QString &path, const QByteArray &contents) {
        QVERIFY2(write_file(path, contents), qPrintable(path));
    };
    const auto convert = [&] {
        // Clears the previous summary, so that the single message expected below belongs to this
        // run.
        dialogs_.messages.clear();
        ui_->btn_convert->click();
        QTRY_VERIFY_WITH_TIMEOUT(!tavrin_->batch_running(), 20000);
        QCOMPARE(dialogs_.messages.size(), 1);
        QVERIFY2(dialogs_.messages[0].text.contains(converted_text(2, 2)),
                 qPrintable(dialogs_.messages[0].text));
    };
    write(in_home("a.mp4"), "a");
    write(in_home("b.mkv"), "b");
    dialogs_.folder_answers = {home};
    tavrin_->select_folder();

    const QStringList videos{in_home("a.mp4"), in_home("b.mkv")};
    const QStringList after_a_run{"a.mp4", "a_nokia.mp4", "b.mkv", "b_nokia.mp4"};
    // Run 1 starts without results; runs 2 and 3 start with two, yet must again select only a.mp4
    // and b.mkv.
    for (int run = 1; run <= 3; ++run) {
        // Marks the earlier results, to see that this run replaces them.
        for (const char *result : {"a_nokia.mp4", "b_nokia.mp4"}) {
            if (QFile::exists(in_home(result)))
                write(in_home(result), "earlier run");
        }
        QCOMPARE(drop_onto(ui_->drop_frame, *file_urls({home})), Qt::CopyAction);
        QTRY_COMPARE(ui_->drop_label->text(), selection_text(2));
        QStringList selected = tavrin_->file_paths();
        // The order within the folder is not what this test is about, so it is evened out before
        // comparing.
        selected.sort();
        QCOMPARE(selected, videos);
        convert();

        // Hidden files are listed too, so a temporary file left behind by a conversion would fail
        // the comparison.
        const QStringList present = QDir(home).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QVERIFY2(present == after_a_run,
                 qPrintable(QString("run %1: %2").arg(run).arg(present.join(", "))));
        QCOMPARE(read_all(in_home("a_nokia.mp4")),
                 "converted:" + QFile::encodeName(in_home("a.mp4")));
        QCOMPARE(read_all(in_home("b_nokia.mp4")),
                 "converted:" + QFile::encodeName(in_home("b.mkv")));
    }

    // Picked by hand, a result is an input like any other: it is converted, and nothing lands on it.
    write(in_home("a_nokia.mp4"), "picked");
    dialogs_.file_answers = {{in_home("a.mp4"), in_home("a_nokia.mp4")}};
    tavrin_->select_files_dialog();
    QCOMPARE(tavrin_->file_paths().size(), 2);
    convert();
    // a.mp4 would normally become a_nokia.mp4, but that file is an input of this batch, so the
    // result moves on to a_2_nokia.mp4. The picked file gets the suffix a second time.
    QCOMPARE(read_all(in_home("a_nokia.mp4")), "picked");
    QCOMPARE(read_all(in_home("a_2_nokia.mp4")), "converted:" + QFile::encodeName(in_home("a.mp4")));
    QCOMPARE(read_all(in_home("a_nokia_nokia.mp4")),
             "converted:" + QFile::encodeName(in_home("a_nokia.mp4")));
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestDropWindow)
#include "test_drop_window.moc"
