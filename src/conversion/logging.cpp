#include "conversion/logging.h"

// Why a file failed, as warnings; the converter's exit details only when debugging.
Q_LOGGING_CATEGORY(lcConversion, "tavrin.conversion", QtInfoMsg)
// Only critical messages by default: a silent download stays silent unless asked.
Q_LOGGING_CATEGORY(lcDownload, "tavrin.download", QtCriticalMsg)
