#include "app/translation.h"

#include <QApplication>
#include <QTranslator>

using namespace Qt::StringLiterals;

void speak_hebrew()
{
    // Built into the program, so a Windows installation carries it too.
    static QTranslator qt_base;
    if (qt_base.load(u":/i18n/qtbase_he.qm"_s))
        QCoreApplication::installTranslator(&qt_base);
    // The translation would turn every window right to left. The main window keeps the layout it
    // was drawn with; the boxes and choosers set their own direction (see dialogs.cpp).
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
