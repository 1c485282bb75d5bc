#pragma once

#include <QLoggingCategory>

// Where the system refuses what the program asks of it for its processes.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
