#include "platform/windows/console_window.h"

#include <windows.h>

void hide_console_window(_STARTUPINFOW *startup_info)
{
    startup_info->dwFlags |= STARTF_USESHOWWINDOW;
    startup_info->wShowWindow = SW_HIDE;
}
