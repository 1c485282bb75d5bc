#include "dnd/find_videos.h"

#include "dnd/video_names.h"

#include <QFileInfo>

#include <vector>

namespace {

#ifdef Q_OS_UNIX
constexpr FolderScan NATIVE_SCAN = scan_folder_posix;
#else
constexpr FolderScan NATIVE_SCAN = scan_folder_portable;
#endif

// An explicit stack rather than recursion: a deep enough tree must not run out of call stack.
void walk(const QString &top, FolderScan scan, PassOver pass_over, QStringList &found)
{
    std::vector<QString> pending{top};
    FolderContents contents;
    while (!pending.empty()) {
        const QString folder = std::move(pending.back());
        pending.pop_back();
        contents.videos.clear();
        contents.subfolders.clear();
        scan(folder, contents);
        for (const QString &video : std::as_const(contents.videos)) {
            if (!pass_over || !pass_over(video))
                found << video;
        }
        // Pushed last to first so that the first subfolder is walked next.
        for (auto sub = contents.subfolders.crbegin(); sub != contents.subfolders.crend(); ++sub)
            pending.push_back(*sub);
    }
}

} // namespace

QStringList find_videos(const QStringList &paths, PassOver pass_over)
{
    return find_videos(paths, NATIVE_SCAN, pass_over);
}

QStringList find_videos(const QStringList &paths, FolderScan scan, PassOver pass_over)
{
    QStringList found;
    for (const QString &path : paths) {
        // QFileInfo doesn't remember a failed look-up: one existence test up front spares a
        // second one for each missing path of a huge drop.
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (info.isDir())
            walk(path, scan, pass_over, found);
        else if (info.isFile() && is_video_name(path))
            found << path;
    }
    return found;
}
