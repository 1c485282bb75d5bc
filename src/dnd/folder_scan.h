#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A folder a scan keeps open while its subfolders wait to be listed, so that each of them is opened
// by its own name: the system then looks up one name, not every folder of the path from the top.
struct OpenFolder;

// What one folder holds, as full paths in the order the system lists them.
struct FolderContents
{
    // Files and links to files whose names count as videos.
    QStringList videos;
    // Real folders only: a link to a folder is not walked into, so a link can't make a loop.
    QStringList subfolders;
    // Given to the scan: the folder's parent, when the parent's scan kept it open.
    std::shared_ptr<const OpenFolder> parent;
    // Given to the scan: the folder was found in its parent's listing as a real folder, so a link in
    // its place now was put there since, and is not followed. A folder given by the user may be one.
    bool found_as_folder = false;
    // Given to the scan: how many folders the walk keeps open, which bounds them. One count for the
    // whole walk: each folder kept open holds a share of it and gives its place back as it closes.
    std::shared_ptr<int> kept_open = std::make_shared<int>(0);
    // Set by a scan that keeps this folder open for its subfolders; closed with the last reference.
    std::shared_ptr<const OpenFolder> opened;
};

// Adds the folder's entries to `contents`; a folder that can't be read adds nothing.
using FolderScan = void (*)(const QString &folder, FolderContents &contents);

// QDirIterator based, for every platform.
void scan_folder_portable(const QString &folder, FolderContents &contents);

#ifdef TAVRIN_POSIX_FOLDER_WALK
// From the system's own listing (getdents64 on Linux, readdir elsewhere): the entry type in the
// listing spares a status call per entry.
void scan_folder_posix(const QString &folder, FolderContents &contents);
#endif

// The folder's path with exactly one separator after it, ready for a name to be appended.
QString child_prefix(const QString &folder);
