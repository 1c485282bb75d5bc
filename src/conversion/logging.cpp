#include "conversion/logging.h"

// Why each file failed, as warnings; which frame rate option the converter takes only when
// debugging.
Q_LOGGING_CATEGORY(lcConversion, "tavrin.conversion", QtInfoMsg)
// Only critical messages by default: a silent download stays silent unless asked.
Q_LOGGING_CATEGORY(lcDownload, "tavrin.download", QtCriticalMsg)
