#pragma once

#include "dnd/folder_scan.h"

#include <QString>
#include <QStringList>

// Whether a file found inside a folder is left out, given its full path.
using PassOver = bool (*)(const QString &path);

// The videos among dropped paths, in order. A folder is walked to any depth, each folder's own
// videos before those of its subfolders, subfolders in the order the system lists them; folders
// that can't be read are passed over. Videos found inside a folder are left out where `pass_over`
// holds; a dropped video file is kept as given, whatever `pass_over` says of it, since dropping it
// by itself is the user's explicit choice. Anything else that is not a folder is passed over.
QStringList find_videos(const QStringList &paths, PassOver pass_over = nullptr);

// The same walk over a chosen way of listing folders.
QStringList find_videos(const QStringList &paths, FolderScan scan, PassOver pass_over = nullptr);
