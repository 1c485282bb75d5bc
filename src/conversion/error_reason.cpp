#include "conversion/error_reason.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <array>

namespace {

// Lines FFmpeg adds after the one that names the error, repeating it or saying only that something
// went wrong. Should nothing else be there, the last of them still beats saying nothing.
constexpr std::array GENERIC_ERRORS{
    QByteArrayView("Error splitting the argument list"),
    QByteArrayView("Error opening output file"), // and "…files: {the same reason}"
    QByteArrayView("Error opening input file"),
    QByteArrayView("Error initializing output stream"),
    QByteArrayView("Error selecting an encoder"),
    // A filter that fails, subtitles that cannot be read, after the filter's own line.
    QByteArrayView("Error initializing filter"),
    QByteArrayView("Error reinitializing filters"),
    QByteArrayView("Failed to inject frame into filter network"),
    QByteArrayView("Error while processing the decoded data"),
};
// Lines that never say why.
constexpr std::array NOISE{
    QByteArrayView("Conversion failed!"),
    QByteArrayView("Last message repeated"),
    // The statistics a failing conversion still prints.
    QByteArrayView("frame="),
    QByteArrayView("size="),
    QByteArrayView("video:"),
};

template<typename Prefixes>
bool starts_with_any(QByteArrayView line, const Prefixes &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [line](QByteArrayView prefix) {
        return line.startsWith(prefix);
    });
}

// "[mov,mp4,m4a @ 0x55d0c2a0] moov atom not found" -> "moov atom not found". Windows builds print
// the address without "0x".
QByteArrayView without_context_tag(QByteArrayView line)
{
    if (!line.startsWith('['))
        return line;
    const qsizetype end = line.indexOf("] ");
    if (end < 0 || !line.first(end).contains(" @ "))
        return line;
    return line.sliced(end + 2).trimmed();
}

} // namespace

QString converter_error_reason(const QByteArray &error_stream_tail)
{
    QString generic_error;
    // Progress updates end in a carriage return, lines in a line feed.
    const QList<QByteArray> lines = error_stream_tail.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        // Trimmed first: Windows builds end their lines in "\r\n".
        const QByteArrayView whole_line = QByteArrayView(*line).trimmed();
        const QByteArrayView last_update = without_context_tag(
            whole_line.sliced(whole_line.lastIndexOf('\r') + 1).trimmed());
        if (last_update.isEmpty() || starts_with_any(last_update, NOISE))
            continue;
        if (!starts_with_any(last_update, GENERIC_ERRORS))
            return QString::fromUtf8(last_update);
        if (generic_error.isEmpty())
            generic_error = QString::fromUtf8(last_update);
    }
    return generic_error;
}
