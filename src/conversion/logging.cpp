#include "conversion/logging.h"

Q_LOGGING_CATEGORY(lcConversion, "tavrin.conversion")
// Only critical messages by default: a silent download stays silent unless asked.
Q_LOGGING_CATEGORY(lcDownload, "tavrin.download", QtCriticalMsg)
