#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// File name endings that count as videos, compared against the lower-case name: the five most
// common first, then those of web downloads, DVDs, camcorders, older phones and TV recordings.
const QStringList &VIDEO_EXTENSIONS();

// Whether the name ends like a video. A name ending in ".ts" may also be a program source: such a
// file is a video only when its content says so (is_video_file).
bool is_video_name(const QString &name);

// Whether the name ends in ".ts", which TypeScript and Qt's translation sources share with MPEG
// transport streams.
bool is_transport_stream_name(const QString &name);

// How many bytes from the start of a file tell a transport stream.
constexpr qsizetype TRANSPORT_STREAM_HEAD = 197;

// Whether a file that begins with `head` is an MPEG transport stream: the sync byte of two packets
// in a row, at 0 and 188, or at 4 and 196 where each packet carries a time code before it.
bool starts_as_transport_stream(QByteArrayView head);

// Whether the file at `path` counts as a video: its name ends like one and, for ".ts", its first
// bytes are a transport stream's. Reads from the file only for ".ts"; a file that can't be read is
// not a video. May block on a slow disk: never call it on the window's thread.
bool is_video_file(const QString &path);

// The chooser's filter for the same endings: "Video Files (*.mp4 *.avi ...)".
QString video_files_filter();
