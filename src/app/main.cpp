#include "app/desktop_hooks.h"
#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tavrin.h"
#include "app/translation.h"
#include "conversion/process_lifetime.h"
#include "conversion/provisioning.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    bind_children_to_program();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavrin.svg")));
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
