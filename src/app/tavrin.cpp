#include "app/tavrin.h"

#include "app/dialogs.h"
#include "app/elide.h"
#include "app/exact_progress_bar.h"
#include "app/logging.h"
#include "app/paths.h"
#include "app/screen_reader.h"
#include "app/style.h"
#include "app/summary.h"
#include "conversion/batch.h"
#include "conversion/converter_download.h"
#include "conversion/output_naming.h"
#include "dnd/drop_frame.h"
#include "dnd/video_names.h"
#include "dnd/video_search.h"
#include "platform/desktop_hooks.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>

using namespace Qt::StringLiterals;

namespace {

// Between the window's sides and the drop zone; the folder button stays as narrow.
constexpr int SIDE_MARGIN = 40;

QLabel *make_label(const QString &object_name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton *make_button(const QString &object_name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The width a button's border and padding take beside its text. Measured on a wide text, so that
// a minimum width some styles give buttons does not count.
int button_frame_width(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QSize text(1000, button->fontMetrics().height());
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width()
           - text.width();
}

// A name is shown only as far as it fits, so its length must not widen the window.
void ignore_text_width(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
}

DesktopHooks &no_desktop_hooks()
{
    static NoDesktopHooks none;
    return none;
}

} // namespace

Tavrin::Tavrin(Dialogs &dialogs,
               QString local_converter,
               const ConverterDownload &download,
               DesktopHooks *desktop,
               QWidget *parent)
    : QWidget(parent)
    , dialogs_(dialogs)
    , desktop_(desktop ? *desktop : no_desktop_hooks())
    , search_(std::make_unique<VideoSearch>())
    , batch_(std::make_unique<BatchRunner>(local_converter, subtitle_fonts_path(application_path())))
{
    build_window();
    apply_style(this);
    describe_for_screen_readers(this);
    show_view_model();

    connect(batch_.get(), &BatchRunner::file_started, &view_, &WindowViewModel::file_started);
    connect(batch_.get(), &BatchRunner::total_changed, &view_, &WindowViewModel::total_changed);
    connect(batch_.get(), &BatchRunner::progress, &view_, &WindowViewModel::progress);
    connect(search_.get(), &VideoSearch::found_so_far, &view_, &WindowViewModel::found_so_far);
    connect(search_.get(), &VideoSearch::finished, this, &Tavrin::take_found_videos);
    connect(batch_.get(), &BatchRunner::time_left, &view_, &WindowViewModel::time_left);
    connect(batch_.get(), &BatchRunner::finished, this, &Tavrin::end_process);

    provisioning_ = fetch_converter(local_converter, download);
}

// The runner and the search go first, while the widgets they report to still exist: the runner
// stops its converter and waits for its thread, the search waits briefly for its own and leaves
// behind one stuck in a folder that does not answer.
Tavrin::~Tavrin()
{
    if (batch_->running()) {
        desktop_.hide_progress(this);
        desktop_.keep_awake(false);
    }
    batch_.reset();
    search_.reset();
}

void Tavrin::build_window()
{
    setWindowTitle(u"Tavrin"_s);
    resize(520, 550);

    icon_label_ = make_label(u"icon_label"_s, u"📱"_s, this);
    title_label_ = make_label(u"title_label"_s, u"Tavrin"_s, this);
    subtitle_label_ = make_label(u"subtitle_label"_s, u"עובד לכל המכשירים מבוססי MOCOR"_s, this);

    drop_frame_ = new DropFrame(this);
    drop_frame_->setObjectName(u"drop_frame"_s);
    // Queued, so the drag source hears that the drop is done before the walk and a possible
    // warning box hold up the event loop.
    connect(drop_frame_, &DropFrame::paths_dropped, this, &Tavrin::handle_drop, Qt::QueuedConnection);
    connect(drop_frame_, &DropFrame::clicked, this, &Tavrin::select_files_dialog);
    upload_icon_ = make_label(u"upload_icon"_s, u"📥"_s, drop_frame_);
    // A click on the inbox icon does nothing: it must not reach the frame around it.
    upload_icon_->setAttribute(Qt::WA_NoMousePropagation);
    drop_label_ = make_label(u"drop_label"_s, view_.drop_text(), drop_frame_);
    drop_label_->setCursor(Qt::PointingHandCursor);
    ignore_text_width(drop_label_);
    time_left_label_ = make_label(u"time_left_label"_s, {}, drop_frame_);
    time_left_label_->setCursor(Qt::PointingHandCursor);
    time_left_label_->hide();
    auto *drop_column = new QVBoxLayout(drop_frame_);
    drop_column->setContentsMargins(1, 1, 1, 1);
    drop_column->setSpacing(0);
    drop_column->addSpacing(30);
    drop_column->addWidget(upload_icon_, 0, Qt::AlignHCenter);
    drop_column->addSpacing(5 + 5);
    drop_column->addWidget(drop_label_, 0, Qt::AlignHCenter);
    drop_column->addWidget(time_left_label_, 0, Qt::AlignHCenter);
    drop_column->addSpacing(5);
    drop_column->addStretch(1);

    btn_folder_ = make_button(u"btn_folder"_s, view_.folder_lead() + view_.folder_name(), this);
    ignore_text_width(btn_folder_);
    connect(btn_folder_, &QPushButton::clicked, this, &Tavrin::select_folder);
    btn_convert_ = make_button(u"btn_convert"_s, u"🚀 התחל המרה קבוצתית"_s, this);
    btn_convert_->setEnabled(view_.convert_enabled());
    connect(btn_convert_, &QPushButton::clicked, this, &Tavrin::start_conversion);

    progress_row_ = new QWidget(this);
    progress_ = new ExactProgressBar(progress_row_);
    progress_->setObjectName(u"progress"_s);
    progress_->setOrientation(Qt::Horizontal);
    progress_->setFixedSize(440, 16);
    auto *progress_layout = new QVBoxLayout(progress_row_);
    progress_layout->setContentsMargins(0, 5, 0, 5);
    progress_layout->addWidget(progress_, 0, Qt::AlignHCenter);
    progress_row_->hide();

    // Outer margins of neighbours add up, as they do in a packed column.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(25);
    column->addWidget(icon_label_, 0, Qt::AlignHCenter);
    column->addSpacing(2);
    column->addWidget(title_label_, 0, Qt::AlignHCenter);
    column->addWidget(subtitle_label_, 0, Qt::AlignHCenter);
    column->addSpacing(20 + 10);
    auto *drop_row = new QHBoxLayout;
    drop_row->setContentsMargins(SIDE_MARGIN, 0, SIDE_MARGIN, 0);
    drop_row->addWidget(drop_frame_);
    column->addLayout(drop_row, 1);
    column->addSpacing(10 + 15);
    column->addWidget(btn_folder_, 0, Qt::AlignHCenter);
    column->addSpacing(15 + 5);
    column->addWidget(btn_convert_, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(progress_row_);

    // Top to bottom, as they stand; a disabled Convert is passed over.
    setTabOrder(drop_frame_, btn_folder_);
    setTabOrder(btn_folder_, btn_convert_);
    // Picking the videos comes first, so the keyboard starts there.
    drop_frame_->setFocus();
    auto *open_files = new QShortcut(QKeySequence::Open, this);
    connect(open_files, &QShortcut::activated, this, &Tavrin::select_files_dialog);
    auto *cancel = new QShortcut(Qt::Key_Escape, this);
    connect(cancel, &QShortcut::activated, this, &Tavrin::cancel_search);
}

bool Tavrin::batch_running() const
{
    return batch_->running();
}

bool Tavrin::searching() const
{
    return search_->running();
}

void Tavrin::set_folder_scan(FolderScan scan)
{
    search_->set_folder_scan(scan);
}

// The widgets show what the view model holds, whenever it changes.
void Tavrin::show_view_model()
{
    connect(&view_, &WindowViewModel::drop_changed, this, &Tavrin::show_drop_zone);
    connect(&view_, &WindowViewModel::time_left_changed, this, &Tavrin::show_time_left);
    connect(&view_, &WindowViewModel::folder_changed, this, &Tavrin::show_folder);
    connect(&view_,
            &WindowViewModel::convert_enabled_changed,
            btn_convert_,
            &QPushButton::setEnabled);
    connect(&view_, &WindowViewModel::batch_running_changed, this, &Tavrin::show_batch_running);
    connect(&view_, &WindowViewModel::percent_changed, this, &Tavrin::show_percent);
}

void Tavrin::handle_drop(const QStringList &dropped_paths)
{
    // Earlier results inside a dropped folder are phone clips already: converting a folder into
    // itself again must replace them, not convert them a second time.
    search_->start(dropped_paths, is_output_name);
    view_.search_started();
}

void Tavrin::take_found_videos(const QStringList &found)
{
    view_.search_ended();
    if (found.isEmpty()) {
        qCInfo(lcApp) << "no videos among the dropped paths";
        dialogs_.warn(this,
                      u"סוג קובץ לא נתמך"_s,
                      u"נא לגרור קבצי וידאו בלבד או תיקיות המכילות וידאו."_s);
        return;
    }
    take_videos(found);
}

void Tavrin::cancel_search()
{
    if (!search_->running())
        return;
    search_->cancel();
    view_.search_ended();
}

// Nothing the user gives is lost: during a batch the videos join it, and when it is already
// ending they become the selection after it.
void Tavrin::take_videos(const QStringList &videos)
{
    if (!batch_->running())
        view_.select(videos);
    else if (batch_->append(videos))
        view_.join_batch(videos);
    else
        view_.select_after_batch(videos);
}

void Tavrin::select_files_dialog()
{
    const QStringList picked = dialogs_.pick_files(this, video_files_filter());
    if (picked.isEmpty())
        return;
    // The pick is the newer choice: a search still running for an earlier drop must not replace it.
    search_->cancel();
    view_.search_ended();
    take_videos(picked);
}

void Tavrin::select_folder()
{
    const QString folder = dialogs_.pick_folder(this);
    if (folder.isEmpty())
        return;
    batch_->set_output_folder(folder);
    view_.set_output_folder(folder);
}

void Tavrin::show_drop_zone()
{
    set_drop_text_tone(drop_label_, view_.drop_tone());
    speak_drop_zone();
    fit_drop_text();
}

void Tavrin::show_time_left()
{
    time_left_label_->setText(view_.time_left_line());
    time_left_label_->setVisible(!view_.time_left_line().isEmpty());
    speak_drop_zone();
}

void Tavrin::speak_drop_zone()
{
    drop_label_->setAccessibleName(view_.drop_spoken_name());
}

void Tavrin::show_folder()
{
    btn_folder_->setAccessibleName(view_.folder_spoken_name());
    fit_folder_text();
    if (view_.folder_chosen())
        mark_folder_chosen(btn_folder_);
}

// The drop text has the inside of the drop zone, the folder button the width of the drop zone.
// A text cut short is shown whole in its tool tip.
void Tavrin::fit_texts()
{
    fit_drop_text();
    fit_folder_text();
}

// Refitted alone for each file of a batch: measuring the folder's emoji again each time would cost
// more than the rest of the window's work for that file.
void Tavrin::fit_drop_text()
{
    // A window not shown yet has not placed its widgets: place them, to measure the room they get.
    layout()->activate();
    const QMargins drop_margins = drop_frame_->layout()->contentsMargins()
                                  + drop_label_->contentsMargins();
    const int drop_room = drop_frame_->contentsRect().width() - drop_margins.left()
                          - drop_margins.right() - 2 * drop_label_->margin();
    const QString &drop_text = view_.drop_text();
    QStringList lines = drop_text.split(u'\n');
    for (QString &line : lines)
        line = elide_middle({}, line, drop_label_->fontMetrics(), drop_room);
    const QString drop_shown = lines.join(u'\n');
    drop_label_->setText(drop_shown);
    drop_label_->setToolTip(drop_shown == drop_text ? QString() : drop_text);
}

void Tavrin::fit_folder_text()
{
    layout()->activate();
    const int folder_width = width() - 2 * SIDE_MARGIN;
    btn_folder_->setMaximumWidth(folder_width);
    const QString folder_text = view_.folder_lead() + view_.folder_name();
    const QString folder_shown = elide_middle(view_.folder_lead(),
                                              view_.folder_name(),
                                              btn_folder_->fontMetrics(),
                                              folder_width - button_frame_width(btn_folder_));
    // A button reads "&" as the mark of its shortcut key: a folder named "R&D" must show as it is.
    btn_folder_->setText(QString(folder_shown).replace(u'&', u"&&"_s));
    btn_folder_->setToolTip(folder_shown == folder_text ? QString() : folder_text);
}

void Tavrin::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit_texts();
}

void Tavrin::start_conversion()
{
    if (view_.selection().isEmpty() || view_.output_folder().isEmpty()
        || !batch_->start(view_.selection(), view_.output_folder()))
        return;
    desktop_.keep_awake(true);
    view_.batch_started();
}

void Tavrin::show_batch_running(bool running)
{
    progress_row_->setVisible(running);
    if (!running)
        desktop_.hide_progress(this);
}

void Tavrin::show_percent(double percent)
{
    progress_->set_percent(percent);
    desktop_.show_progress(this, percent);
}

void Tavrin::end_process(const BatchReport &report)
{
    view_.batch_finished();
    desktop_.keep_awake(false);
    if (!isActiveWindow())
        desktop_.request_attention(this);

    const SummaryMessage summary = summary_message(report, provisioning_->running());
    qCInfo(lcApp) << "batch ended:" << report.success << "of" << report.total << "converted";
    if (summary.is_warning)
        dialogs_.warn(this, summary.title, summary.text, summary.details);
    else
        dialogs_.inform(this, summary.title, summary.text);
}
