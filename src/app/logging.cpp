#include "app/logging.h"

// Informational lines only when asked (QT_LOGGING_RULES="tavrin.app.info=true").
Q_LOGGING_CATEGORY(lcApp, "tavrin.app", QtWarningMsg)
