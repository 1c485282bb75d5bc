#include "app/style.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QStyle>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

struct Colour
{
    QStringView token;
    QStringView value;
};

constexpr Colour COLOURS[] = {
    {u"$window", u"#12131a"},
    {u"$drop_zone", u"#1a1b24"},
    {u"$drop_border", u"#2d3142"},
    {u"$active_button", u"#2d3142"},
    {u"$button", u"#222533"},
    {u"$disabled_text", u"#555555"},
    {u"$accent", u"#7952b3"},
    {u"$white", u"#ffffff"},
    {u"$subtitle", u"#8a8b98"},
    {u"$upload_icon", u"#4e5166"},
    {u"$idle_text", u"#a4a6b5"},
    {u"$cyan", u"#00adb5"},
    {u"$converting_text", u"#ff9f43"},
};

// No token begins another, so replacing them in any order is safe. The buttons' transparent border,
// painted over by their background, is what the keyboard focus colours in: marking a button moves
// nothing. The style's own focus box inside them would only add a second mark.
constexpr QStringView STYLE_SHEET = uR"(
#icon_label { background-color: $window; color: $accent; }
#title_label { background-color: $window; color: $white; }
#subtitle_label { background-color: $window; color: $subtitle; }
#drop_frame { background-color: $drop_zone; border: 1px solid $drop_border; }
#upload_icon { background-color: $drop_zone; color: $upload_icon; }
#drop_label { background-color: $drop_zone; color: $idle_text; }
#drop_label[tone="count"] { color: $cyan; }
#drop_label[tone="converting"] { color: $converting_text; }
#time_left_label { background-color: $drop_zone; color: $idle_text; }
QPushButton#btn_folder {
    background-color: $button; color: $white; border: 2px solid transparent; padding: 4px 13px;
    outline: none; }
QPushButton#btn_folder[chosen="true"] { color: $cyan; }
QPushButton#btn_folder:hover, QPushButton#btn_folder:pressed {
    background-color: $active_button; color: $white; }
QPushButton#btn_convert {
    background-color: $accent; color: $white; border: 2px solid transparent; padding: 6px 33px;
    outline: none; }
QPushButton#btn_convert:disabled { background-color: $button; color: $disabled_text; }
QProgressBar#progress { background-color: $window; border: 1px solid $window; }
QProgressBar#progress::chunk { background-color: $cyan; }
[keyboard="true"] #drop_frame:focus { border: 1px solid $accent; }
[keyboard="true"] QPushButton#btn_folder:focus { border-color: $accent; }
[keyboard="true"] QPushButton#btn_convert:focus { border-color: $white; }
)";

struct FontSpec
{
    const char *object_name;
    int points;
    bool bold;
};

constexpr FontSpec FONTS[] = {
    {"icon_label", 30, false},
    {"title_label", 16, true},
    {"subtitle_label", 10, false},
    {"upload_icon", 26, false},
    {"drop_label", 11, true},
    {"time_left_label", 10, false},
    {"btn_folder", 10, true},
    {"btn_convert", 12, true},
};

QString colour_value(QStringView token)
{
    for (const Colour &colour : COLOURS) {
        if (colour.token == token)
            return colour.value.toString();
    }
    return {};
}

QString style_sheet()
{
    QString sheet = STYLE_SHEET.toString();
    for (const Colour &colour : COLOURS)
        sheet.replace(colour.token.toString(), colour.value.toString());
    return sheet;
}

QFont segoe_ui(int points, bool bold)
{
    QFont font;
    // Where Segoe UI is missing, naming the fonts that hold Hebrew and emoji spares a search
    // through every installed font for each character the first one lacks.
    font.setFamilies({u"Segoe UI"_s, u"Noto Sans"_s, u"Noto Sans Hebrew"_s, u"Noto Color Emoji"_s});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Changing a property that the style sheet keys on takes a new polish to show.
void set_style_property(QWidget *widget, const char *name, const QVariant &value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

bool is_modifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
           || key == Qt::Key_AltGr || key == Qt::Key_Meta;
}

// The focus is shown only once the keyboard is in use, so that to the mouse the window looks as it
// always has: a key pressed in the window shows it, a mouse button pressed there hides it again.
// The window carries the mode twice: as Qt::WA_KeyboardFocusChange, which Qt sets for focus moved
// by Tab and the style reads for its own focus marks, and as the property the style sheet keys on.
class KeyboardFocusLook final : public QObject
{
public:
    explicit KeyboardFocusLook(QWidget *window)
        : QObject(window)
        , window_(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A key that a shortcut takes never arrives as a key press, only as the offer before it.
        const bool key = (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
                         && !is_modifier(static_cast<QKeyEvent *>(event)->key());
        const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        if (!key && !mouse)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == window_)
            show_focus(key);
        return false;
    }

private:
    void show_focus(bool shown)
    {
        window_->setAttribute(Qt::WA_KeyboardFocusChange, shown);
        if (window_->property("keyboard").toBool() == shown)
            return;
        window_->setProperty("keyboard", shown);
        for (QWidget *widget : window_->findChildren<QWidget *>()) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
            widget->update();
        }
    }

    QWidget *window_;
};

} // namespace

void apply_style(QWidget *window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromString(colour_value(u"$window")));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    for (const FontSpec &spec : FONTS) {
        if (auto *widget = window->findChild<QWidget *>(QLatin1StringView(spec.object_name)))
            widget->setFont(segoe_ui(spec.points, spec.bold));
    }
    window->setStyleSheet(style_sheet());
    new KeyboardFocusLook(window);
}

void set_drop_text_tone(QWidget *drop_label, DropTextTone tone)
{
    static constexpr const char *NAMES[] = {"idle", "count", "converting"};
    set_style_property(drop_label, "tone", QString::fromLatin1(NAMES[int(tone)]));
}

void mark_folder_chosen(QWidget *folder_button)
{
    set_style_property(folder_button, "chosen", true);
}
