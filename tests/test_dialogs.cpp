/*
 * Opens the program's message boxes and file chooser for real and checks their language, reading
 * direction and contents. Each dialog call blocks until its window closes, so a case first hands a
 * look to when_modal_opens() and then makes the call; the look runs inside the dialog's own event
 * loop and copies what it sees into local variables. The case compares those once the call has
 * returned and the window is closed.
 */
#include "app/dialogs.h"
#include "app/translation.h"
#include "dnd/video_names.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The real boxes and choosers, shown on the offscreen platform and answered from a timer.
class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void warning_box_speaks_hebrew_right_to_left();
    void information_box_has_no_details();
    void file_chooser_reads_right_to_left();
    void file_chooser_offers_every_ending_in_any_letter_case();

private:
    // Runs `look` on the next modal window to open, then closes it.
    void when_modal_opens(const std::function<void(QWidget *)> &look)
    {
        // Nothing fires until an event loop runs, which the dialog itself starts. If no modal
        // window is up by then, the timer is set again, so a call that never opens one keeps it
        // polling. The look is captured by value because the caller's temporary is gone by that
        // time.
        QTimer::singleShot(0, this, [this, look] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal) {
                when_modal_opens(look);
                return;
            }
            // A QVERIFY that fails within the look leaves only the look, so the window is still
            // closed below and the blocked call returns.
            look(modal);
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::Ok)->click();
            else
                modal->close();
        });
    }

    QtDialogs dialogs;
    QWidget window;
};

void TestDialogs::initTestCase()
{
    speak_hebrew();
    QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight); // the main window keeps its look
    window.show();
}

void TestDialogs::warning_box_speaks_hebrew_right_to_left()
{
    QString ok_text, details_text, shown_details;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    when_modal_opens([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        direction = box->layoutDirection();
        ok_text = box->button(QMessageBox::Ok)->text();
        // The details button has no standard button id to ask for; its role is what singles it
        // out.
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                details_text = button->text();
        }
        shown_details = box->detailedText();
    });
    dialogs.warn(&window, "סיום המרה קבוצתית", "ההמרה הסתיימה עם שגיאות.", "a.mp4: ffmpeg קרס");

    // Button texts may carry an & that marks the keyboard shortcut, which is not part of the
    // wording.
    QCOMPARE(ok_text.remove('&'), QString("אישור"));
    QCOMPARE(details_text.remove('&'), QString("הצג פרטים..."));
    QCOMPARE(shown_details, QString("a.mp4: ffmpeg קרס"));
    QCOMPARE(direction, Qt::RightToLeft);
}

void TestDialogs::information_box_has_no_details()
{
    // Starts with a value no box would give, so the comparison with an empty string also proves
    // that the look ran.
    QString shown_details = "unset";
    when_modal_opens([&](QWidget *modal) {
        shown_details = qobject_cast<QMessageBox *>(modal)->detailedText();
    });
    dialogs.inform(&window, "סיום המרה קבוצתית", "התהליך הסתיים בהצלחה!");
    QCOMPARE(shown_details, QString());
}

void TestDialogs::file_chooser_reads_right_to_left()
{
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QStringList button_texts;
    when_modal_opens([&](QWidget *modal) {
        direction = modal->layoutDirection();
        for (const QPushButton *button : modal->findChildren<QPushButton *>())
            button_texts << button->text().remove('&');
    });
    // Closing the chooser counts as cancelling, hence the empty list.
    QCOMPARE(dialogs.pick_files(&window, "Video Files (*.mp4)"), QStringList());
    QCOMPARE(direction, Qt::RightToLeft);
    QVERIFY2(button_texts.contains("ביטול"), qPrintable(button_texts.join(", ")));
}

// Camcorders and DVDs name their files in capitals; downloads come in lower case.
void TestDialogs::file_chooser_offers_every_ending_in_any_letter_case()
{
    QTemporaryDir folder;
    const QStringList videos{"00001.MTS", "Clip.Mp4", "lesson.webm", "old phone.3GP", "VTS_01_1.VOB"};
    for (const QString &name : videos + QStringList{"notes.txt", "lesson.SRT"})
        QVERIFY(QFile(folder.filePath(name)).open(QIODevice::WriteOnly));

    QStringList offered;
    when_modal_opens([&](QWidget *modal) {
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        QVERIFY(chooser);
        chooser->setDirectory(folder.path());
        const auto *list = chooser->findChild<QListView *>("listView");
        QVERIFY(list);
        // The chooser lists a folder on a thread of its own.
        const auto enabled_names = [list] {
            QStringList names;
            const QAbstractItemModel *model = list->model();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex entry = model->index(row, 0, list->rootIndex());
                // A name that is listed but greyed out cannot be picked, so it does not count as
                // offered.
                if (model->flags(entry) & Qt::ItemIsEnabled)
                    names << entry.data().toString();
            }
            names.sort(Qt::CaseInsensitive);
            return names;
        };
        // Retries until the five videos are there, since the listing arrives while the event loop
        // runs.
        QTRY_COMPARE(enabled_names().size(), videos.size());
        offered = enabled_names();
    });
    dialogs.pick_files(&window, video_files_filter());
    QCOMPARE(offered, videos);
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
