#pragma once

#include "conversion/batch.h"
#include "conversion/provisioning.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class DesktopHooks;
class Dialogs;
class DropFrame;
class ExactProgressBar;
class QLabel;
class QPushButton;
class QThread;
class QWidget;

// The application: builds the window's widgets on `root`, holds the selection and the output
// folder, and runs one batch at a time on a worker thread.
class Tavrin : public QObject
{
    Q_OBJECT
public:
    // `local_converter` is where the converter beside the program lives (it may not exist). When it
    // is missing, `download` fetches one in the background; an empty one fetches nothing.
    // Without `desktop` hooks a batch keeps nothing awake and asks for no attention.
    Tavrin(QWidget *root,
           Dialogs &dialogs,
           QString local_converter,
           const ConverterDownload &download = {},
           DesktopHooks *desktop = nullptr);
    ~Tavrin() override;

    // Makes the videos among dropped files and folders the selection; warns when there are none.
    void handle_drop(const QStringList &dropped_paths);
    void select_files_dialog();
    void select_folder();
    void update_ui_state();
    void start_conversion();
    void end_process(const BatchReport &report);

    bool batch_running() const { return batch_running_; }
    QString output_folder() const;

    QWidget *const root;
    QStringList file_paths;
    QLabel *icon_label = nullptr;
    QLabel *title_label = nullptr;
    QLabel *subtitle_label = nullptr;
    DropFrame *drop_frame = nullptr;
    QLabel *upload_icon = nullptr;
    QLabel *drop_label = nullptr;
    QPushButton *btn_folder = nullptr;
    QPushButton *btn_convert = nullptr;
    QWidget *progress_row = nullptr; // holds the bar with its margins; hidden outside a batch
    ExactProgressBar *progress = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Kills a running batch's converter, removes its unfinished output and waits for the worker.
    void stop_batch();
    void build_window();
    void set_output_folder(const QString &folder);
    void process_videos(const QStringList &files);
    void show_drop_text(const QString &text, const char *colour);
    void describe_widgets();

    template<typename Work>
    void post_to_ui(Work &&work);

    Dialogs &dialogs_;
    DesktopHooks &desktop_;
    const QString local_converter_;
    mutable QMutex output_dir_guard_;
    QString output_dir_;
    bool batch_running_ = false;
    const char *drop_text_colour_ = nullptr;
    std::atomic_bool abort_batch_{false};
    std::unique_ptr<QThread> worker_;
    std::unique_ptr<ConverterProvisioning> provisioning_;
};
