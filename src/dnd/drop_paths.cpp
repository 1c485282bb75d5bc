/*
 * Turns dropped data into path strings, by one pass over the text or by filtering URLs, without
 * touching the disk.
 */
#include "dnd/drop_paths.h"

#include <QMimeData>
#include <QUrl>

QStringList split_drop_text(const QString &text)
{
    const QString data = text.trimmed();
    QStringList paths;
    qsizetype at = 0;
    while (at < data.size()) {
        if (data[at] == u' ') {
            ++at;
            continue;
        }
        QChar closing = u' ';
        if (data[at] == u'{' || data[at] == u'"') {
            closing = data[at] == u'{' ? u'}' : u'"';
            ++at;
        }
        qsizetype end = data.indexOf(closing, at);
        if (end < 0)
            end = data.size();
        paths << data.sliced(at, end - at);
        // After an unclosed last item this is size + 1, which still ends the loop.
        at = end + 1;
    }
    return paths;
}

QStringList dropped_paths(const QMimeData &data)
{
    if (!data.hasUrls())
        return split_drop_text(data.text());
    QStringList paths;
    for (const QUrl &url : data.urls()) {
        // A drop of web links alone gives an empty list; its text is not tried.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}
