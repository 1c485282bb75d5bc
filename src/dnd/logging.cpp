/*
 * Sets warning as the default threshold, which silences the walk's info messages.
 */
#include "dnd/logging.h"

Q_LOGGING_CATEGORY(lcDnd, "tavrin.dnd", QtWarningMsg)
