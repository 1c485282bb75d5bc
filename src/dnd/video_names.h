#pragma once

#include <QString>
#include <QStringList>

// File name endings that count as videos, compared against the lower-case name.
const QStringList &VIDEO_EXTENSIONS();

bool is_video_name(const QString &name);

// The chooser's filter for the same endings: "Video Files (*.mp4 *.avi ...)".
QString video_files_filter();
