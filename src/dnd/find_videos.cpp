#include "dnd/find_videos.h"

#include "dnd/video_names.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

#ifdef TAVRIN_POSIX_FOLDER_WALK
constexpr FolderScan NATIVE_SCAN = scan_folder_posix;
#else
constexpr FolderScan NATIVE_SCAN = scan_folder_portable;
#endif

// Sorts the entries of one folder by their names, in the order a file manager shows them: numbers
// by their value ("lesson 2" before "lesson 10") and letter case ignored. The rules are Hebrew's,
// the program's own language, on every system alike; the "C" locale of many a terminal would
// compare bare code points. A collator's comparison is costly: a few names are compared as they
// are, since a comparison stops at the first difference, while a longer list has each name turned
// into a sort key once and the keys compared.
class NameSorter
{
public:
    NameSorter()
        : collator_(QLocale(QLocale::Hebrew, QLocale::Israel))
    {
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // The paths all begin with the folder's `prefix`.
    void sort(QStringList &paths, qsizetype prefix_length)
    {
        if (paths.size() < 2)
            return;
        // Names the collator holds equal ("A.mp4", "a.mp4") still come in one fixed order.
        if (paths.size() <= DIRECT_COMPARE_LIMIT) {
            std::sort(paths.begin(), paths.end(), [&](const QString &a, const QString &b) {
                const int order = collator_.compare(QStringView(a).sliced(prefix_length),
                                                    QStringView(b).sliced(prefix_length));
                return order != 0 ? order < 0 : a < b;
            });
            return;
        }
        keyed_.clear();
        keyed_.reserve(size_t(paths.size()));
        for (QString &path : paths)
            keyed_.push_back({collator_.sortKey(path.sliced(prefix_length)), std::move(path)});
        std::sort(keyed_.begin(), keyed_.end(), [](const Keyed &a, const Keyed &b) {
            const int order = a.key.compare(b.key);
            return order != 0 ? order < 0 : a.path < b.path;
        });
        for (qsizetype i = 0; i < paths.size(); ++i)
            paths[i] = std::move(keyed_[size_t(i)].path);
    }

private:
    // About where sorting by comparisons, n log n of them, starts to cost more than n sort keys.
    static constexpr qsizetype DIRECT_COMPARE_LIMIT = 8;
    struct Keyed
    {
        QCollatorSortKey key;
        QString path;
    };
    QCollator collator_;
    std::vector<Keyed> keyed_;
};

// An explicit stack rather than recursion: a deep enough tree must not run out of call stack.
// False when `progress` ended the walk.
bool walk(const QString &top,
          FolderScan scan,
          PassOver pass_over,
          const WalkProgress &progress,
          NameSorter &sorter,
          QStringList &found)
{
    struct Pending
    {
        QString folder;
        std::shared_ptr<const OpenFolder> parent;
        bool found_as_folder = true;
    };
    std::vector<Pending> pending{{top, nullptr, false}};
    // The same contents for every folder of the walk, which keeps its count of folders open.
    FolderContents contents;
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        const QString &folder = next.folder;
        contents.videos.clear();
        contents.subfolders.clear();
        contents.parent = std::move(next.parent);
        contents.found_as_folder = next.found_as_folder;
        contents.opened.reset();
        scan(folder, contents);
        // The parent closes as soon as its last subfolder is listed.
        contents.parent.reset();
        const qsizetype prefix_length = child_prefix(folder).size();
        sorter.sort(contents.videos, prefix_length);
        sorter.sort(contents.subfolders, prefix_length);
        for (const QString &video : std::as_const(contents.videos)) {
            if (!pass_over || !pass_over(video))
                found << video;
        }
        // Pushed last to first so that the first subfolder is walked next.
        for (auto sub = contents.subfolders.crbegin(); sub != contents.subfolders.crend(); ++sub)
            pending.push_back({*sub, contents.opened});
        if (progress && !progress(found.size()))
            return false;
    }
    return true;
}

} // namespace

FolderScan system_folder_scan()
{
    return NATIVE_SCAN;
}

QStringList find_videos(const QStringList &paths, PassOver pass_over)
{
    return find_videos(paths, NATIVE_SCAN, pass_over);
}

QStringList find_videos(const QStringList &paths,
                        FolderScan scan,
                        PassOver pass_over,
                        const WalkProgress &progress)
{
    QStringList found;
    NameSorter sorter;
    for (const QString &path : paths) {
        // QFileInfo doesn't remember a failed look-up: one existence test up front spares a
        // second one for each missing path of a huge drop.
        const QFileInfo info(path);
        const bool exists = info.exists();
        if (exists && info.isDir()) {
            if (!walk(path, scan, pass_over, progress, sorter, found))
                break;
        } else if (exists && info.isFile() && is_video_file(path)) {
            found << path;
        }
        if (progress && !progress(found.size()))
            break;
    }
    return found;
}
