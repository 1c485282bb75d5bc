#include "platform/window_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

// The icon in the sizes drawn when the program was built. Read as PNG and nothing else: a reader
// free to detect the format first asks every image plugin, which loads them all, the SVG renderer
// among them.
QIcon drawn_icon()
{
    QIcon icon;
    for (const QString &size : QDir(u":/icons"_s).entryList(QDir::Files)) {
        QImageReader png(u":/icons/"_s + size, "png");
        png.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(png.read()));
    }
    return icon;
}

} // namespace

void set_program_window_icon()
{
    QGuiApplication::setWindowIcon(drawn_icon());
}
