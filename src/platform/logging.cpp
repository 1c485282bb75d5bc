#include "platform/logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "tavrin.platform", QtWarningMsg)
