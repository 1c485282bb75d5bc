#pragma once

#include <QLoggingCategory>

// Converters that fail and why; on by default, so a terminal shows why a file did not convert.
Q_DECLARE_LOGGING_CATEGORY(lcConversion)
// The converter download; off unless enabled (QT_LOGGING_RULES="tavrin.download=true").
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
