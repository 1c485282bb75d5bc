/*
 * Sorts one folder's entries, using Qt alone, into real subfolders to walk later and videos
 * accepted by name and, for ".ts", by content.
 */
#include "dnd/folder_scan.h"

#include "dnd/logging.h"
#include "dnd/video_names.h"

#include <QDirIterator>
#include <QFileInfo>

QString child_prefix(const QString &folder)
{
    const bool has_separator = folder.endsWith(u'/') || folder.endsWith(QDir::separator());
    return has_separator ? folder : folder + u'/';
}

void scan_folder_portable(const QString &folder, FolderContents &contents)
{
    const QString prefix = child_prefix(folder);
    // An unreadable folder would look merely empty to the iterator, so it is tested first and
    // logged.
    if (!QFileInfo(folder).isReadable()) {
        qCInfo(lcDnd) << "passed over" << folder << "(not readable)";
        return;
    }
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const bool is_link = entry.isSymbolicLink() || entry.isJunction();
        if (entry.isDir()) {
            // isDir() follows links, so a linked folder lands here and is dropped, while a link to
            // a file can still count below.
            if (!is_link)
                contents.subfolders << prefix + entry.fileName();
        } else if (entry.isFile() && is_video_name(entry.fileName())) {
            QString path = prefix + entry.fileName();
            if (is_video_file(path))
                contents.videos << std::move(path);
        }
    }
}
