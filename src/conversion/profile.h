#pragma once

#include <QString>
#include <QStringList>

// The converter's whole argument vector for one input, the tool first: 29 items.
QStringList CONVERSION_PROFILE(const QString &tool, const QString &input, const QString &output);
