#pragma once

#include <QLoggingCategory>

// Folders passed over in a walk; quiet unless asked (QT_LOGGING_RULES="tavrin.dnd.info=true").
Q_DECLARE_LOGGING_CATEGORY(lcDnd)
