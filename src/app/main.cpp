#include "app/desktop_hooks.h"
#include "app/dialogs.h"
#include "app/paths.h"
#include "app/program_exit.h"
#include "app/tavrin.h"
#include "app/translation.h"
#include "conversion/converter_download.h"
#include "conversion/process_lifetime.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace {

#ifndef Q_OS_WIN
// The icon in the sizes drawn when the program was built. (On Windows every window has the
// executable's own.) Read as PNG and nothing else: a reader free to detect the format first asks
// every image plugin, which loads them all, the SVG renderer among them.
QIcon window_icon()
{
    QIcon icon;
    for (const QString &size : QDir(QStringLiteral(":/icons")).entryList(QDir::Files)) {
        QImageReader png(QStringLiteral(":/icons/") + size, "png");
        png.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(png.read()));
    }
    return icon;
}
#endif

// Everything the program holds lives in here, and is put away when it returns.
int run_program(int argc, char *argv[])
{
    bind_children_to_program();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
#ifndef Q_OS_WIN
    QApplication::setWindowIcon(window_icon());
#endif
    speak_hebrew();
    QtDialogs dialogs;
    const std::unique_ptr<DesktopHooks> desktop = make_system_desktop_hooks();
    Tavrin window(dialogs,
                  local_converter_path(application_path()),
                  configured_download(),
                  desktop.get());
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    end_program(run_program(argc, argv));
}
