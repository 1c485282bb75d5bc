#include "app/screen_reader.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

struct Description
{
    const char *object_name;
    QStringView name; // empty: the widget's own text, spoken
    QStringView description;
};

constexpr Description DESCRIPTIONS[] = {
    {"icon_label", u"טלפון", u"סמל התוכנה Tavrin"},
    {"title_label", {}, {}}, // described by the subtitle, below
    {"subtitle_label", {}, u"המכשירים שהסרטונים מותאמים להם"},
    {"drop_frame", u"אזור גרירה", {}}, // described by the idle drop text, below
    {"upload_icon", u"תיבת קבלה", u"סמל אזור הגרירה"},
    {"drop_label", {}, u"לחץ לבחירת סרטונים"},
    {"btn_folder", {}, u"בחירת התיקייה שאליה יישמרו הסרטונים המומרים"},
    {"btn_convert", {}, u"המרת כל הסרטונים שנבחרו לתיקיית היעד"},
    {"progress", u"התקדמות ההמרה", u"החלק מהסרטונים שכבר עברו המרה"},
};

QString visible_text(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return {};
}

} // namespace

QString spoken(const QString &text)
{
    QString words;
    for (const char32_t c : QStringView(text).toUcs4()) {
        // The emoji, with the selector that asks for an emoji's look ("⏱️").
        if (c >= 0x1F000 || QChar::category(c) == QChar::Symbol_Other || c == 0xFE0F)
            continue;
        words += c == u'\n' ? QString(u' ') : QString::fromUcs4(&c, 1);
    }
    return words.simplified();
}

void describe_for_screen_readers(QWidget *window)
{
    for (const Description &entry : DESCRIPTIONS) {
        auto *widget = window->findChild<QWidget *>(QLatin1StringView(entry.object_name));
        if (!widget)
            continue;
        widget->setAccessibleName(entry.name.isEmpty() ? spoken(visible_text(widget))
                                                       : entry.name.toString());
        if (!entry.description.isEmpty())
            widget->setAccessibleDescription(entry.description.toString());
    }
    const auto *subtitle = window->findChild<QLabel *>(u"subtitle_label"_s);
    const auto *drop_label = window->findChild<QLabel *>(u"drop_label"_s);
    if (auto *title = window->findChild<QWidget *>(u"title_label"_s); title && subtitle)
        title->setAccessibleDescription(spoken(subtitle->text()));
    if (auto *drop_frame = window->findChild<QWidget *>(u"drop_frame"_s); drop_frame && drop_label)
        drop_frame->setAccessibleDescription(spoken(drop_label->text()));
}
