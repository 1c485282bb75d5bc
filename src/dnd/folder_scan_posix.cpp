#include "dnd/folder_scan.h"

#include "dnd/logging.h"
#include "dnd/video_names.h"

#include <QByteArrayView>
#include <QFile>
#include <QLatin1StringView>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool is_dot_or_dot_dot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Decoding every name of a big tree costs a good part of the walk; a name whose last bytes are
// ASCII and match no ending can be passed over undecoded. A tail with other bytes is left to the
// exact test, which applies Unicode case rules.
bool may_be_video_name(QByteArrayView name)
{
    for (const QString &ending : VIDEO_EXTENSIONS()) {
        if (name.size() < ending.size())
            continue;
        const QByteArrayView tail = name.last(ending.size());
        for (const char byte : tail) {
            if (static_cast<unsigned char>(byte) >= 0x80)
                return true;
        }
        if (QLatin1StringView(tail).compare(ending, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Some file systems leave the type out of the listing.
unsigned char entry_type_from_status(int folder_fd, const char *name)
{
    struct stat status;
    if (::fstatat(folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(status.st_mode))
        return DT_DIR;
    if (S_ISREG(status.st_mode))
        return DT_REG;
    if (S_ISLNK(status.st_mode))
        return DT_LNK;
    return DT_UNKNOWN;
}

bool links_to_file(int folder_fd, const char *name)
{
    struct stat status;
    return ::fstatat(folder_fd, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

} // namespace

void scan_folder_posix(const QString &folder, FolderContents &contents)
{
    DIR *const listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing) {
        qCInfo(lcDnd) << "passed over" << folder << ::strerror(errno);
        return;
    }
    const auto close_listing = qScopeGuard([listing] { ::closedir(listing); });
    const int folder_fd = ::dirfd(listing);
    const QString prefix = child_prefix(folder);

    while (const dirent *entry = ::readdir(listing)) {
        const char *name = entry->d_name;
        if (is_dot_or_dot_dot(name))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN)
            type = entry_type_from_status(folder_fd, name);

        if (type == DT_DIR) {
            contents.subfolders << prefix + QFile::decodeName(name);
            continue;
        }
        if ((type != DT_REG && type != DT_LNK) || !may_be_video_name(QByteArrayView(name)))
            continue;
        QString decoded = QFile::decodeName(name);
        if (!is_video_name(decoded) || (type == DT_LNK && !links_to_file(folder_fd, name)))
            continue;
        contents.videos << prefix + decoded;
    }
}
