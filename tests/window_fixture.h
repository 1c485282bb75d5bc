#pragma once

#include "app/desktop_hooks.h"
#include "app/dialogs.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

// Answers the window's choosers from a script and records every message box.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Message
    {
        bool warning;
        QString title;
        QString text;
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
    void warn(QWidget *, const QString &title, const QString &text) override
    {
        messages.append({true, title, text});
    }
    void inform(QWidget *, const QString &title, const QString &text) override
    {
        messages.append({false, title, text});
    }
};

// Records what the window asks of the desktop, in order.
class RecordingDesktop final : public DesktopHooks
{
public:
    QStringList calls;
    void keep_awake(bool awake) override { calls << (awake ? "awake" : "may sleep"); }
    void request_attention(QWidget *) override { calls << "attention"; }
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
