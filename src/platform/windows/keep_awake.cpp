#include "platform/windows/keep_awake.h"

#include <windows.h>

void set_system_kept_awake(bool awake)
{
    SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}
