#include "app/keep_awake_win.h"

#include <windows.h>

void set_system_kept_awake(bool awake)
{
    SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}
