#pragma once

#include "app/window_view_model.h"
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
class VideoSearch;
struct BatchReport;
struct ConverterDownload;

// The window: lets the user fill the selection and the output folder by drop or chooser, and runs
// one batch at a time through its batch runner. What its widgets show comes from its view model,
// which it tells what the user, the search and the batch did. Its widgets carry object names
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

    // During a batch: every file given to it.
    const QStringList &file_paths() const { return view_.selection(); }
    const QString &output_folder() const { return view_.output_folder(); }
    bool batch_running() const;
    bool searching() const;
    // How dropped folders are listed: the system's fastest way unless set.
    void set_folder_scan(FolderScan scan);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build_window();
    void show_view_model();
    void take_found_videos(const QStringList &found);
    void take_videos(const QStringList &videos);
    void cancel_search();
    void show_drop_zone();
    void show_time_left();
    void speak_drop_zone();
    void show_folder();
    void fit_texts();
    void fit_drop_text();
    void fit_folder_text();
    void show_batch_running(bool running);
    void show_percent(double percent);
    void end_process(const BatchReport &report);

    Dialogs &dialogs_;
    DesktopHooks &desktop_;
    WindowViewModel view_;

    QLabel *icon_label_ = nullptr;
    QLabel *title_label_ = nullptr;
    QLabel *subtitle_label_ = nullptr;
    DropFrame *drop_frame_ = nullptr;
    QLabel *upload_icon_ = nullptr;
    QLabel *drop_label_ = nullptr;
    QLabel *time_left_label_ = nullptr; // under the now-converting text, once there is a guess
    QPushButton *btn_folder_ = nullptr;
    QPushButton *btn_convert_ = nullptr;
    QWidget *progress_row_ = nullptr; // holds the bar with its margins; hidden outside a batch
    ExactProgressBar *progress_ = nullptr;

    std::unique_ptr<VideoSearch> search_;
    std::unique_ptr<BatchRunner> batch_;
    std::unique_ptr<ConverterFetch> provisioning_;
};
