#pragma once

#include "dnd/folder_scan.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class BatchRunner;
class ConverterFetch;
class DesktopHooks;
class Dialogs;
class DropFrame;
class ExactProgressBar;
class QLabel;
class QPushButton;
class Throttle;
class VideoSearch;
struct BatchReport;
struct ConverterDownload;

// The window: holds the selection and the output folder, lets the user fill them by drop or
// chooser, and runs one batch at a time through its batch runner. Its widgets carry object names
// (drop_label, btn_folder, btn_convert, progress, ...) by which styling, screen readers and tests
// find them.
class Tavrin : public QWidget
{
    Q_OBJECT
public:
    // `local_converter` is where the converter beside the program lives (it may not exist). When it
    // is missing, `download` fetches one in the background; an empty one fetches nothing.
    // Without `desktop` hooks a batch keeps nothing awake and asks for no attention.
    Tavrin(Dialogs &dialogs,
           QString local_converter,
           const ConverterDownload &download,
           DesktopHooks *desktop = nullptr,
           QWidget *parent = nullptr);
    ~Tavrin() override;

    // Looks for the videos among dropped files and folders off the window's thread, replacing a
    // search still running; Esc cancels it. What it finds becomes the selection, or joins the
    // running batch; a drop without videos brings up a warning.
    void handle_drop(const QStringList &dropped_paths);
    // The picked files become the selection, or join the running batch.
    void select_files_dialog();
    void select_folder();
    void start_conversion();

    const QStringList &file_paths() const { return file_paths_; }
    const QString &output_folder() const { return output_dir_; }
    bool batch_running() const;
    bool searching() const;
    // How dropped folders are listed: the system's fastest way unless set.
    void set_folder_scan(FolderScan scan);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build_window();
    void update_ui_state();
    void show_drop_state();
    void show_found_so_far(qsizetype count);
    void take_found_videos(const QStringList &found);
    void take_videos(const QStringList &videos);
    void cancel_search();
    void show_drop_text(const QString &text);
    void speak_drop_zone();
    void show_folder_text(const QString &lead, const QString &name);
    void fit_texts();
    void fit_drop_text();
    void fit_folder_text();
    void show_now_converting(int index, int total, const QString &name);
    void show_batch_total(int total);
    void show_progress(double percent);
    void show_batch_view();
    void show_time_left(double seconds);
    void hide_time_left();
    void end_process(const BatchReport &report);

    Dialogs &dialogs_;
    DesktopHooks &desktop_;
    QStringList file_paths_; // during a batch: every file given to it
    QString output_dir_;
    // Given while the batch was ending after its last file: the selection once it has ended.
    QStringList files_for_next_batch_;
    qsizetype found_so_far_ = 0;
    struct NowConverting
    {
        int index = 0; // 0 until the batch's first file starts
        int total = 0;
        QString name;
    } now_converting_;
    double batch_percent_ = 0;
    bool percent_waiting_ = false; // a new percent for the bar and the taskbar
    // A batch of short files reports hundreds of them a second: the window shows the latest ten
    // times a second.
    Throttle *batch_view_pace_ = nullptr;
    // What the drop text and the folder button say in full; they show as much as fits.
    QString drop_text_;
    QString folder_lead_;
    QString folder_name_;

    QLabel *icon_label_ = nullptr;
    QLabel *title_label_ = nullptr;
    QLabel *subtitle_label_ = nullptr;
    DropFrame *drop_frame_ = nullptr;
    QLabel *upload_icon_ = nullptr;
    QLabel *drop_label_ = nullptr;
    QLabel *time_left_label_ = nullptr;  // under the now-converting text, once there is a guess
    Throttle *time_left_pace_ = nullptr; // the line changes at most once a second
    QString time_left_;                  // the latest guess, in words
    QPushButton *btn_folder_ = nullptr;
    QPushButton *btn_convert_ = nullptr;
    QWidget *progress_row_ = nullptr; // holds the bar with its margins; hidden outside a batch
    ExactProgressBar *progress_ = nullptr;

    std::unique_ptr<VideoSearch> search_;
    std::unique_ptr<BatchRunner> batch_;
    std::unique_ptr<ConverterFetch> provisioning_;
};
