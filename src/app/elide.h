#pragma once

#include <QString>

class QFontMetrics;

// `prefix` and `name` as one line no wider than `width` pixels in the font of `metrics`. A name
// that does not fit loses its middle to "…": its start stays, and so does its extension while
// there is room for it; where even the prefix and "…" are too wide, that is all that is left. A
// name that fits is returned as it is.
QString elide_middle(const QString &prefix,
                     const QString &name,
                     const QFontMetrics &metrics,
                     int width);
