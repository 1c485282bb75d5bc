#pragma once

#include "dnd/folder_scan.h"

#include <QString>
#include <QStringList>

#include <functional>

// Whether a file found inside a folder is left out, given its full path.
using PassOver = bool (*)(const QString &path);

// Hears how many videos a walk has found so far, on the walking thread: after each dropped path
// and each folder listed. Answering false ends the walk there.
using WalkProgress = std::function<bool(qsizetype found)>;

// The videos among dropped paths, in order. A folder is walked to any depth, each folder's own
// videos before those of its subfolders; within a folder, videos and subfolders come in the order a
// file manager shows them (numbers by value, letter case ignored). Folders that can't be read are
// passed over. Videos found inside a folder are left out where `pass_over` holds; a dropped video
// file is kept as given, whatever `pass_over` says of it, since dropping it by itself is the user's
// explicit choice. Anything else that is not a folder is passed over.
QStringList find_videos(const QStringList &paths, PassOver pass_over = nullptr);

// The same walk over a chosen way of listing folders. A walk ended by `progress` gives what it
// found up to then.
QStringList find_videos(const QStringList &paths,
                        FolderScan scan,
                        PassOver pass_over = nullptr,
                        const WalkProgress &progress = {});

// How this system's folders are listed fastest.
FolderScan system_folder_scan();
