#include "platform/hidden_console.h"

#include "platform/windows/console_window.h"

#include <QProcess>

void run_without_console_window(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        hide_console_window(arguments->startupInfo);
    });
}
