#pragma once

#include "dnd/folder_scan.h"

#include <QString>
#include <QStringList>

// The videos among dropped paths, in order. A folder is walked to any depth, each folder's own
// videos before those of its subfolders, subfolders in the order the system lists them; folders
// that can't be read are passed over. A dropped video file is kept as given; anything else that
// is not a folder is passed over.
QStringList find_videos(const QStringList &paths);

// The same walk over a chosen way of listing folders.
QStringList find_videos(const QStringList &paths, FolderScan scan);
