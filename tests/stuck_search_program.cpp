// The window run as the program runs it, for a test that times how long the program takes to end:
// a folder is dropped whose listing never answers, as a network share that stopped answering, and
// once the search hangs in it the window is closed.
//   stuck_search_program <folder>
// Prints "closing" as it closes the window, then ends the way the program does.
#include "app/tavrin.h"
#include "conversion/converter_download.h"
#include "dnd/folder_scan.h"
#include "platform/program_exit.h"
#include "window_fixture.h"

#include <QApplication>

#include <cstdio>

#include <unistd.h>

namespace {

// Has the window closed once the search has come this far, then waits in the system for good, as
// the listing of a share that stopped answering does.
void hanging_scan(const QString &, FolderContents &)
{
    QMetaObject::invokeMethod(
        qApp,
        [] {
            std::printf("closing\n");
            std::fflush(stdout);
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows)
                window->close();
        },
        Qt::QueuedConnection);
    for (;;)
        ::pause();
}

int run_program(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    ScriptedDialogs dialogs;
    Tavrin window(dialogs, {}, ConverterDownload{});
    window.set_folder_scan(hanging_scan);
    window.show();
    window.handle_drop({arguments.at(1)});
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    end_program(run_program(argc, argv));
}
