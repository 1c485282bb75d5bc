#include "app/tavrin.h"

#include "app/desktop_hooks.h"
#include "app/dialogs.h"
#include "app/exact_progress_bar.h"
#include "conversion/converter.h"
#include "conversion/output_naming.h"
#include "conversion/profile.h"
#include "dnd/drop_frame.h"
#include "dnd/find_videos.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

constexpr auto WINDOW_BACKGROUND = "#12131a";
constexpr auto DROP_BACKGROUND = "#1a1b24";
constexpr auto IDLE_TEXT_COLOUR = "#a4a6b5";
constexpr auto COUNT_TEXT_COLOUR = "#00adb5";
constexpr auto CONVERTING_TEXT_COLOUR = "#ff9f43";

const QString IDLE_DROP_TEXT = u"גרור תיקייה או סרטונים לכאן\n\nאו לחץ לבחירה ידנית"_s;

QFont segoe_ui(int points, bool bold = false)
{
    QFont font;
    // Where Segoe UI is missing, naming the fonts that hold Hebrew and emoji spares a search
    // through every installed font for each character the first one lacks.
    font.setFamilies({u"Segoe UI"_s, u"Noto Sans"_s, u"Noto Sans Hebrew"_s, u"Noto Color Emoji"_s});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QString label_style(const char *background, const char *colour)
{
    return u"QLabel { background-color: %1; color: %2; }"_s.arg(QLatin1StringView(background),
                                                                QLatin1StringView(colour));
}

QLabel *make_label(QWidget *parent,
                   const QString &text,
                   const QFont &font,
                   const char *background,
                   const char *colour)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(label_style(background, colour));
    return label;
}

QString folder_button_style(const char *colour)
{
    return u"QPushButton { background-color: #222533; color: %1; border: none; padding: 6px 15px; }"
           u"QPushButton:hover, QPushButton:pressed { background-color: #2d3142; color: #ffffff; }"_s
               .arg(QLatin1StringView(colour));
}

const QString CONVERT_BUTTON_STYLE
    = u"QPushButton { background-color: #7952b3; color: #ffffff; border: none; padding: 8px 35px; }"
      u"QPushButton:disabled { background-color: #222533; color: #555555; }"_s;

// Named after the theme style it stands for: a cyan bar in a trough the colour of the window.
const QString CYAN_HORIZONTAL_PROGRESSBAR
    = u"QProgressBar { background-color: #12131a; border: 1px solid #12131a; }"
      u"QProgressBar::chunk { background-color: #00adb5; }"_s;

class NoDesktopHooks final : public DesktopHooks
{
public:
    void keep_awake(bool) override {}
    void request_attention(QWidget *) override {}
};

DesktopHooks &no_desktop_hooks()
{
    static NoDesktopHooks none;
    return none;
}

// What a screen reader says for a visible text: the words without their emoji, on one line.
QString spoken(const QString &text)
{
    QString words;
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (c >= 0x1F000 || QChar::category(c) == QChar::Symbol_Other)
            continue;
        words += c == u'\n' ? QString(u' ') : QString::fromUcs4(&c, 1);
    }
    return words.simplified();
}

} // namespace

Tavrin::Tavrin(QWidget *root_window,
               Dialogs &dialogs,
               QString local_converter,
               const ConverterDownload &download,
               DesktopHooks *desktop)
    : QObject(root_window)
    , root(root_window)
    , dialogs_(dialogs)
    , desktop_(desktop ? *desktop : no_desktop_hooks())
    , local_converter_(std::move(local_converter))
{
    build_window();
    describe_widgets();
    provisioning_ = std::make_unique<ConverterProvisioning>(local_converter_, download);
}

Tavrin::~Tavrin()
{
    stop_batch();
}

void Tavrin::build_window()
{
    root->setWindowTitle(u"Tavrin"_s);
    root->resize(520, 550);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor::fromString(QLatin1StringView(WINDOW_BACKGROUND)));
    root->setPalette(palette);
    root->setAutoFillBackground(true);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    icon_label = make_label(root, u"📱"_s, segoe_ui(30), WINDOW_BACKGROUND, "#7952b3");
    title_label = make_label(root, u"Tavrin"_s, segoe_ui(16, true), WINDOW_BACKGROUND, "#ffffff");
    subtitle_label = make_label(root,
                                u"עובד לכל המכשירים מבוססי MOCOR"_s,
                                segoe_ui(10),
                                WINDOW_BACKGROUND,
                                "#8a8b98");

    drop_frame = new DropFrame(root);
    drop_frame->setObjectName(u"drop_frame"_s);
    drop_frame->setStyleSheet(
        u"#drop_frame { background-color: #1a1b24; border: 1px solid #2d3142; }"_s);
    // Queued, so the drag source hears that the drop is done before the walk and a possible
    // warning box hold up the event loop.
    connect(drop_frame, &DropFrame::paths_dropped, this, &Tavrin::handle_drop, Qt::QueuedConnection);
    upload_icon = make_label(drop_frame, u"📥"_s, segoe_ui(26), DROP_BACKGROUND, "#4e5166");
    drop_label = make_label(drop_frame,
                            IDLE_DROP_TEXT,
                            segoe_ui(11, true),
                            DROP_BACKGROUND,
                            IDLE_TEXT_COLOUR);
    drop_text_colour_ = IDLE_TEXT_COLOUR;
    drop_label->setCursor(Qt::PointingHandCursor);
    auto *drop_column = new QVBoxLayout(drop_frame);
    drop_column->setContentsMargins(1, 1, 1, 1);
    drop_column->setSpacing(0);
    drop_column->addSpacing(30);
    drop_column->addWidget(upload_icon, 0, Qt::AlignHCenter);
    drop_column->addSpacing(5 + 5);
    drop_column->addWidget(drop_label, 0, Qt::AlignHCenter);
    drop_column->addSpacing(5);
    drop_column->addStretch(1);

    btn_folder = new QPushButton(u"📍 בחר לאן לשמור את הקבצים המוכנים"_s, root);
    btn_folder->setFont(segoe_ui(10, true));
    btn_folder->setStyleSheet(folder_button_style("#ffffff"));
    btn_folder->setCursor(Qt::PointingHandCursor);
    connect(btn_folder, &QPushButton::clicked, this, &Tavrin::select_folder);

    btn_convert = new QPushButton(u"🚀 התחל המרה קבוצתית"_s, root);
    btn_convert->setFont(segoe_ui(12, true));
    btn_convert->setStyleSheet(CONVERT_BUTTON_STYLE);
    btn_convert->setCursor(Qt::PointingHandCursor);
    btn_convert->setEnabled(false);
    connect(btn_convert, &QPushButton::clicked, this, &Tavrin::start_conversion);

    progress_row = new QWidget(root);
    progress = new ExactProgressBar(progress_row);
    progress->setOrientation(Qt::Horizontal);
    progress->setFixedSize(440, 16);
    progress->setStyleSheet(CYAN_HORIZONTAL_PROGRESSBAR);
    auto *progress_layout = new QVBoxLayout(progress_row);
    progress_layout->setContentsMargins(0, 5, 0, 5);
    progress_layout->addWidget(progress, 0, Qt::AlignHCenter);
    progress_row->hide();

    // Outer margins of neighbours add up, as they do in a packed column.
    column->addSpacing(25);
    column->addWidget(icon_label, 0, Qt::AlignHCenter);
    column->addSpacing(2);
    column->addWidget(title_label, 0, Qt::AlignHCenter);
    column->addWidget(subtitle_label, 0, Qt::AlignHCenter);
    column->addSpacing(20 + 10);
    auto *drop_row = new QHBoxLayout;
    drop_row->setContentsMargins(40, 0, 40, 0);
    drop_row->addWidget(drop_frame);
    column->addLayout(drop_row, 1);
    column->addSpacing(10 + 15);
    column->addWidget(btn_folder, 0, Qt::AlignHCenter);
    column->addSpacing(15 + 5);
    column->addWidget(btn_convert, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(progress_row);

    drop_frame->installEventFilter(this);
    drop_label->installEventFilter(this);
    upload_icon->installEventFilter(this);
}

void Tavrin::describe_widgets()
{
    icon_label->setAccessibleName(u"טלפון"_s);
    icon_label->setAccessibleDescription(u"סמל התוכנה Tavrin"_s);
    title_label->setAccessibleName(title_label->text());
    title_label->setAccessibleDescription(spoken(subtitle_label->text()));
    subtitle_label->setAccessibleName(spoken(subtitle_label->text()));
    subtitle_label->setAccessibleDescription(u"המכשירים שהסרטונים מותאמים להם"_s);
    drop_frame->setAccessibleName(u"אזור גרירה"_s);
    drop_frame->setAccessibleDescription(spoken(IDLE_DROP_TEXT));
    upload_icon->setAccessibleName(u"תיבת קבלה"_s);
    upload_icon->setAccessibleDescription(u"סמל אזור הגרירה"_s);
    drop_label->setAccessibleName(spoken(drop_label->text()));
    drop_label->setAccessibleDescription(u"לחץ לבחירת סרטונים"_s);
    btn_folder->setAccessibleName(spoken(btn_folder->text()));
    btn_folder->setAccessibleDescription(u"בחירת התיקייה שאליה יישמרו הסרטונים המומרים"_s);
    btn_convert->setAccessibleName(spoken(btn_convert->text()));
    btn_convert->setAccessibleDescription(u"המרת כל הסרטונים שנבחרו לתיקיית היעד"_s);
    progress->setAccessibleName(u"התקדמות ההמרה"_s);
    progress->setAccessibleDescription(u"החלק מהסרטונים שכבר עברו המרה"_s);
}

bool Tavrin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == drop_label || watched == drop_frame) {
            select_files_dialog();
            return true;
        }
        // A click on the inbox icon must not fall through to the frame around it.
        if (watched == upload_icon)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void Tavrin::handle_drop(const QStringList &dropped_paths)
{
    // Earlier results inside a dropped folder are phone clips already: converting a folder into
    // itself again must replace them, not convert them a second time.
    QStringList found = find_videos(dropped_paths, is_output_name);
    if (found.isEmpty()) {
        dialogs_.warn(root,
                      u"סוג קובץ לא נתמך"_s,
                      u"נא לגרור קבצי וידאו בלבד או תיקיות המכילות וידאו."_s);
        return;
    }
    file_paths = std::move(found);
    update_ui_state();
}

void Tavrin::select_files_dialog()
{
    const QStringList picked = dialogs_.pick_files(root, video_files_filter());
    if (picked.isEmpty())
        return;
    file_paths = picked;
    update_ui_state();
}

void Tavrin::select_folder()
{
    const QString folder = dialogs_.pick_folder(root);
    if (folder.isEmpty())
        return;
    set_output_folder(folder);
    btn_folder->setText(u"📍 יעד: "_s + QFileInfo(folder).fileName());
    btn_folder->setAccessibleName(spoken(btn_folder->text()));
    btn_folder->setStyleSheet(folder_button_style(COUNT_TEXT_COLOUR));
    update_ui_state();
}

void Tavrin::set_output_folder(const QString &folder)
{
    QMutexLocker lock(&output_dir_guard_);
    output_dir_ = folder;
}

QString Tavrin::output_folder() const
{
    QMutexLocker lock(&output_dir_guard_);
    return output_dir_;
}

void Tavrin::show_drop_text(const QString &text, const char *colour)
{
    drop_label->setText(text);
    drop_label->setAccessibleName(spoken(text));
    // Restyling re-polishes the label: skip it while a batch only changes the text.
    if (qstrcmp(colour, drop_text_colour_) != 0) {
        drop_label->setStyleSheet(label_style(DROP_BACKGROUND, colour));
        drop_text_colour_ = colour;
    }
}

void Tavrin::update_ui_state()
{
    if (!file_paths.isEmpty()) {
        show_drop_text(u"📊 נגררו %1 קבצים בהצלחה!\nמוכנים לעבודה."_s.arg(file_paths.size()),
                       COUNT_TEXT_COLOUR);
    }
    btn_convert->setEnabled(!file_paths.isEmpty() && !output_folder().isEmpty() && !batch_running_);
}

template<typename Work>
void Tavrin::post_to_ui(Work &&work)
{
    QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::QueuedConnection);
}

void Tavrin::start_conversion()
{
    if (batch_running_ || file_paths.isEmpty() || output_folder().isEmpty())
        return;
    batch_running_ = true;
    desktop_.keep_awake(true);
    update_ui_state();
    progress->set_percent(0.0);
    progress_row->show();

    abort_batch_ = false;
    worker_.reset(QThread::create([this, files = file_paths] { process_videos(files); }));
    worker_->start();
}

void Tavrin::process_videos(const QStringList &files)
{
    BatchJob job{choose_tool(local_converter_), files, [this] { return output_folder(); }};
    BatchListener listener{
        [this](int index, int total, const QString &name) {
            post_to_ui([this, index, total, name] {
                show_drop_text(u"ממיר כעת (%1/%2):\n%3"_s.arg(index).arg(total).arg(name),
                               CONVERTING_TEXT_COLOUR);
            });
        },
        [this](double percent) { post_to_ui([this, percent] { progress->set_percent(percent); }); },
    };
    const BatchReport report = run_batch(job, listener, abort_batch_);
    if (!report.aborted)
        post_to_ui([this, report] { end_process(report); });
}

void Tavrin::end_process(const BatchReport &report)
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    progress_row->hide();
    show_drop_text(IDLE_DROP_TEXT, IDLE_TEXT_COLOUR);
    file_paths.clear();
    batch_running_ = false;
    desktop_.keep_awake(false);
    update_ui_state();
    if (!root->isActiveWindow())
        desktop_.request_attention(root);

    const SummaryMessage summary = summary_message(report);
    if (summary.is_warning)
        dialogs_.warn(root, summary.title, summary.text);
    else
        dialogs_.inform(root, summary.title, summary.text);
}

void Tavrin::stop_batch()
{
    if (!worker_)
        return;
    abort_batch_ = true;
    worker_->wait();
    worker_.reset();
    desktop_.keep_awake(false);
}
