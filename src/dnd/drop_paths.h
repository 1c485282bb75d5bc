#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// Splits a drop that arrived as plain text into paths: items are separated by spaces, and a path
// with spaces comes wrapped in {braces} or "double quotes". An unclosed wrapper runs to the end.
QStringList split_drop_text(const QString &text);

// The paths a drop carries, in the order delivered: the local files of its URL list, or else its
// plain text, split.
QStringList dropped_paths(const QMimeData &data);
