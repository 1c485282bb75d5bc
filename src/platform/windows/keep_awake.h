#pragma once

// Asks Windows to keep the system out of sleep from the calling thread on, or gives that up.
void set_system_kept_awake(bool awake);
