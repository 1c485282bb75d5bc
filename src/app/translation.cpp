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
    // The translation would also say so, but only once its change event has been handled.
    QApplication::setLayoutDirection(Qt::RightToLeft);
}
