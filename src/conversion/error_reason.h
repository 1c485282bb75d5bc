#pragma once

#include <QByteArray>
#include <QString>

// Why the converter failed, from the tail of its error stream: the last line that names the error,
// passing over progress updates, statistics and the generic lines FFmpeg ends with ("Conversion
// failed!", "Error splitting the argument list: …", "Error opening output files: …"), which only
// repeat it. The line's "[demuxer @ 0x…]" tag is dropped. Empty when no line says anything.
QString converter_error_reason(const QByteArray &error_stream_tail);
