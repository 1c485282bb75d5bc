// The yardstick for what the window's start-up and memory should cost: the cheapest code that
// shows what the window shows. The same size, the same texts with their emoji in the same fonts, in
// one plain column; no style sheet, no drop zone, no batch, nothing behind the buttons.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QFont font_of(int points, bool bold)
{
    QFont font;
    font.setFamilies({u"Segoe UI"_s, u"Noto Sans"_s, u"Noto Sans Hebrew"_s, u"Noto Color Emoji"_s});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

template<typename Widget>
void add(QVBoxLayout &column, const QString &text, int points, bool bold)
{
    auto *widget = new Widget(text);
    widget->setFont(font_of(points, bold));
    column.addWidget(widget, 0, Qt::AlignHCenter);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(520, 550);
    auto *column = new QVBoxLayout(&window);
    add<QLabel>(*column, u"📱"_s, 30, false);
    add<QLabel>(*column, u"Tavrin"_s, 16, true);
    add<QLabel>(*column, u"עובד לכל המכשירים מבוססי MOCOR"_s, 10, false);
    add<QLabel>(*column, u"📥"_s, 26, false);
    add<QLabel>(*column, u"גרור תיקייה או סרטונים לכאן\n\nאו לחץ לבחירה ידנית"_s, 11, true);
    add<QPushButton>(*column, u"📍 בחר לאן לשמור את הקבצים המוכנים"_s, 10, true);
    add<QPushButton>(*column, u"🚀 התחל המרה קבוצתית"_s, 12, true);
    window.show();
    return app.exec();
}
