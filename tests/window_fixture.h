#pragma once

#include "app/counts.h"
#include "app/dialogs.h"
#include "app/exact_progress_bar.h"
#include "app/summary.h"
#include "app/window_view_model.h"
#include "conversion/batch.h"
#include "platform/desktop_hooks.h"

#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// The summary of a batch in which each of its files converted.
inline QString all_converted_text(int files)
{
    BatchReport report;
    report.success = report.total = files;
    return summary_message(report).text;
}

// Counts the events of one type that reach an object.
class EventCounter final : public QObject
{
public:
    EventCounter(QObject *target, QEvent::Type type)
        : type_(type)
    {
        target->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == type_;
        return false;
    }

private:
    QEvent::Type type_;
};

// A widget of the window by its object name; a missing one ends the test run.
template<typename Widget = QWidget>
Widget *widget_named(const QWidget &window, const QString &name)
{
    auto *widget = window.findChild<Widget *>(name);
    if (!widget)
        qFatal("the window has no %s", qPrintable(name));
    return widget;
}

// The window's widgets, found by their object names.
struct WindowWidgets
{
    explicit WindowWidgets(const QWidget &window)
        : icon_label(widget_named<QLabel>(window, QStringLiteral("icon_label")))
        , title_label(widget_named<QLabel>(window, QStringLiteral("title_label")))
        , subtitle_label(widget_named<QLabel>(window, QStringLiteral("subtitle_label")))
        , drop_frame(widget_named<QFrame>(window, QStringLiteral("drop_frame")))
        , upload_icon(widget_named<QLabel>(window, QStringLiteral("upload_icon")))
        , drop_label(widget_named<QLabel>(window, QStringLiteral("drop_label")))
        , btn_folder(widget_named<QPushButton>(window, QStringLiteral("btn_folder")))
        , btn_convert(widget_named<QPushButton>(window, QStringLiteral("btn_convert")))
        , progress(widget_named<ExactProgressBar>(window, QStringLiteral("progress")))
    {}
    QLabel *icon_label;
    QLabel *title_label;
    QLabel *subtitle_label;
    QFrame *drop_frame;
    QLabel *upload_icon;
    QLabel *drop_label;
    QPushButton *btn_folder;
    QPushButton *btn_convert;
    ExactProgressBar *progress;
};

// Answers the window's choosers from a script and records every message box.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Message
    {
        bool warning;
        QString title;
        QString text;
        QString details;
    };

    QList<QStringList> file_answers; // one per chooser opening; none left means cancel
    QStringList folder_answers;
    int file_chooser_openings = 0;
    QString last_filter;
    QList<Message> messages;

    QStringList pick_files(QWidget *, const QString &filter) override
    {
        ++file_chooser_openings;
        last_filter = filter;
        return file_answers.isEmpty() ? QStringList() : file_answers.takeFirst();
    }
    QString pick_folder(QWidget *) override
    {
        return folder_answers.isEmpty() ? QString() : folder_answers.takeFirst();
    }
    void warn(QWidget *, const QString &title, const QString &text, const QString &details) override
    {
        messages.append({true, title, text, details});
    }
    void inform(QWidget *, const QString &title, const QString &text) override
    {
        messages.append({false, title, text, {}});
    }
};

// Records what the window asks of the desktop, in order: keeping awake and attention in `calls`,
// the taskbar's progress ("12.5", or "hidden") in `taskbar`.
class RecordingDesktop final : public DesktopHooks
{
public:
    QStringList calls;
    QStringList taskbar;
    void keep_awake(bool awake) override { calls << (awake ? "awake" : "may sleep"); }
    void request_attention(QWidget *) override { calls << "attention"; }
    void show_progress(QWidget *, double percent) override
    {
        taskbar << QString::number(percent, 'f', 1);
    }
    void hide_progress(QWidget *) override { taskbar << "hidden"; }
};

inline QImage snapshot(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the widget draws some pixels in exactly this colour: text in a colour shows up so.
inline bool draws_colour(QWidget *widget, const QColor &colour)
{
    const QImage image = snapshot(widget);
    int matches = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            matches += qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) == colour.rgb();
    }
    return matches >= 4;
}

inline QColor background_of(QWidget *widget)
{
    const QImage image = snapshot(widget);
    return image.pixelColor(2, image.height() - 2);
}
