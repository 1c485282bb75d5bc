#pragma once

#include "app/style.h"

#include <QObject>
#include <QString>
#include <QStringList>

class Throttle;

// The drop text while nothing is chosen.
QString idle_drop_text();

// What the window shows, worked out from what the window tells it: the selection and the output
// folder, a search's count, and a batch's reports. It holds no widget, so that every text and state
// the window shows can be checked without one; the window draws what it reads here whenever a
// signal says that it changed.
class WindowViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit WindowViewModel(QObject *parent = nullptr);

    // The videos become the selection.
    void select(const QStringList &videos);
    // The videos joined the running batch.
    void join_batch(const QStringList &videos);
    // The videos came while the batch was ending after its last file: the selection once it ends.
    void select_after_batch(const QStringList &videos);
    void set_output_folder(const QString &folder);

    void search_started();
    void found_so_far(qsizetype count);
    // The search found what it found, or was cancelled.
    void search_ended();

    void batch_started();
    void file_started(int index, int total, const QString &name);
    void total_changed(int total);
    void progress(double percent);
    void time_left(double seconds);
    void batch_finished();

    // During a batch: every file given to it.
    const QStringList &selection() const { return selection_; }
    const QString &output_folder() const { return output_folder_; }
    bool batch_running() const { return batch_running_; }

    // The drop text in full, whatever part of it fits.
    const QString &drop_text() const { return drop_text_; }
    DropTextTone drop_tone() const { return drop_tone_; }
    // Screen readers hear the time left as part of the drop text.
    QString drop_spoken_name() const;

    // Empty while hidden.
    const QString &time_left_line() const { return time_left_shown_; }

    // The folder button's text: the lead stays whole, the name shows as far as it fits.
    const QString &folder_lead() const { return folder_lead_; }
    const QString &folder_name() const { return folder_name_; }
    bool folder_chosen() const { return !output_folder_.isEmpty(); }
    QString folder_spoken_name() const;

    bool convert_enabled() const { return convert_enabled_; }

signals:
    void drop_changed();
    void time_left_changed();
    // Paced as the drop text is during a batch, for the bar and the taskbar.
    void percent_changed(double percent);
    void folder_changed();
    void convert_enabled_changed(bool enabled);
    void batch_running_changed(bool running);

private:
    void update_drop();
    void update_convert_enabled();
    void show_batch_view();
    void show_time_left();
    void hide_time_left();

    QStringList selection_;
    QString output_folder_;
    QStringList selection_after_batch_;
    bool searching_ = false;
    qsizetype found_so_far_ = 0;
    bool batch_running_ = false;
    struct NowConverting
    {
        int index = 0; // 0 until the batch's first file starts
        int total = 0;
        QString name;
    } now_converting_;
    double percent_ = 0;
    bool percent_waiting_ = false;
    // A batch of short files reports hundreds of them a second: the window shows the latest ten
    // times a second.
    Throttle *batch_view_pace_ = nullptr;
    QString time_left_latest_;
    QString time_left_shown_;
    Throttle *time_left_pace_ = nullptr; // the line changes at most once a second

    QString drop_text_;
    DropTextTone drop_tone_ = DropTextTone::Idle;
    QString folder_lead_;
    QString folder_name_;
    bool convert_enabled_ = false;
};
