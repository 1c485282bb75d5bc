#include "dnd/folder_scan.h"

#include "dnd/logging.h"
#include "dnd/video_names.h"

#include <QByteArrayView>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool is_dot_or_dot_dot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether a name ends like a video, told from its raw bytes when its last few are ASCII: decoding
// every name of a big tree costs a good part of the walk. This runs for every entry, so the ending
// after the last dot is lower-cased into one integer and compared with the endings made so once.
// Empty when the tail has other bytes: only the exact test, which applies Unicode case rules, can
// tell then.
std::optional<bool> ascii_video_ending(QByteArrayView name)
{
    using Packed = quint64;
    const auto pack = [](QByteArrayView ending) {
        Packed packed = 0;
        for (const char byte : ending)
            packed = packed << 8 | quint8(byte >= 'A' && byte <= 'Z' ? byte | 0x20 : byte);
        return packed;
    };
    static const std::vector<Packed> endings = [&pack] {
        std::vector<Packed> packed;
        for (const QString &ending : VIDEO_EXTENSIONS()) {
            Q_ASSERT(ending.size() <= qsizetype(sizeof(Packed)));
            packed.push_back(pack(ending.toLatin1()));
        }
        return packed;
    }();
    static const qsizetype longest = std::max_element(VIDEO_EXTENSIONS().begin(),
                                                      VIDEO_EXTENSIONS().end(),
                                                      [](const QString &a, const QString &b) {
                                                          return a.size() < b.size();
                                                      })
                                         ->size();
    const qsizetype stop = std::max(qsizetype(0), name.size() - longest);
    for (qsizetype at = name.size() - 1; at >= stop; --at) {
        const char byte = name[at];
        if (static_cast<unsigned char>(byte) >= 0x80)
            return std::nullopt;
        if (byte == '.') {
            const Packed ending = pack(name.sliced(at));
            return std::find(endings.begin(), endings.end(), ending) != endings.end();
        }
    }
    return false;
}

// Told from the bytes alone: no character beyond ASCII lower-cases to "t" or "s".
bool ends_like_transport_stream(QByteArrayView name)
{
    return name.size() >= 3 && name[name.size() - 3] == '.' && (name[name.size() - 2] | 0x20) == 't'
           && (name[name.size() - 1] | 0x20) == 's';
}

// Opened without waiting, so that a pipe put in the file's place since the listing does not hold
// up the walk.
bool begins_as_transport_stream(int folder_fd, const char *name)
{
    const int file_fd = ::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file_fd < 0)
        return false;
    const auto close_file = qScopeGuard([file_fd] { ::close(file_fd); });
    struct stat status;
    if (::fstat(file_fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    char head[TRANSPORT_STREAM_HEAD];
    const ssize_t read = ::pread(file_fd, head, sizeof head, 0);
    return read > 0 && starts_as_transport_stream(QByteArrayView(head, read));
}

// Names are UTF-8, as QFile::decodeName reads them on every Unix but macOS (which this program is
// not built for). Decoded straight after the folder's prefix: one string made, where decoding the
// name and then joining would make two. Most names are ASCII, whose bytes are their characters.
QString child_path(const QString &prefix, QByteArrayView name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString path(prefix.size() + utf8.requiredSpace(name.size()), Qt::Uninitialized);
    QChar *end = std::copy(prefix.cbegin(), prefix.cend(), path.data());
    if (std::all_of(name.begin(), name.end(), [](char byte) {
            return static_cast<unsigned char>(byte) < 0x80;
        }))
        end = std::transform(name.begin(), name.end(), end, [](char byte) {
            return QChar(QLatin1Char(byte));
        });
    else
        end = utf8.appendToBuffer(end, name);
    path.truncate(end - path.constData());
    return path;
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

#ifdef Q_OS_LINUX
// The kernel's listing read straight into one buffer that the thread keeps: unlike opendir, no
// status call and no buffer to allocate for each folder, which in a tree of small folders is a
// good part of the walk. Calls `visit(name, type)` for every entry; false on a read error.
template<typename Visit>
bool for_each_entry(int folder_fd, Visit visit)
{
    alignas(dirent64) thread_local char buffer[64 * 1024];
    for (;;) {
        const ssize_t filled = ::getdents64(folder_fd, buffer, sizeof buffer);
        if (filled <= 0)
            return filled == 0;
        for (ssize_t offset = 0; offset < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            visit(entry->d_name, entry->d_type);
            offset += entry->d_reclen;
        }
    }
}
#else
template<typename Visit>
bool for_each_entry(int folder_fd, Visit visit)
{
    const int listing_fd = ::dup(folder_fd);
    DIR *const listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
    if (!listing) {
        if (listing_fd >= 0)
            ::close(listing_fd);
        return false;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(listing))
        visit(entry->d_name, entry->d_type);
    const bool complete = errno == 0;
    ::closedir(listing);
    return complete;
}
#endif

} // namespace

struct OpenFolder
{
    OpenFolder(int folder_fd, qsizetype folder_prefix_length, std::shared_ptr<int> walk_kept_open)
        : fd(folder_fd)
        , prefix_length(folder_prefix_length)
        , kept_open(std::move(walk_kept_open))
    {
        ++*kept_open;
    }
    ~OpenFolder()
    {
        ::close(fd);
        --*kept_open;
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    const int fd;
    // Where the names of its subfolders start in their paths.
    const qsizetype prefix_length;
    // The count of its walk, which may end before the folder closes.
    const std::shared_ptr<int> kept_open;

    // A walk keeps open each folder between the top and the one it lists, as far as this bound:
    // a deeper tree is listed by full paths below it rather than run out of descriptors. Each walk
    // has the bound to itself, so that one search deep in a tree does not cost another its opens.
    static constexpr int MOST_KEPT_OPEN = 64;
};

namespace {

// Encoded into the stack unless the text is long: QFile::encodeName's UTF-8 without its allocation,
// once per folder of the walk.
using EncodedName = QVarLengthArray<char, 1024>;
void encode(QStringView text, EncodedName &encoded)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    encoded.resize(utf8.requiredSpace(text.size()) + 1);
    *utf8.appendToBuffer(encoded.data(), text) = '\0';
}

// Within a parent kept open, by the folder's own name, else by its full path. A folder found in its
// parent's listing is not followed when a link has been put in its place since.
int open_folder(const QString &folder, const FolderContents &contents)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC
                      | (contents.found_as_folder ? O_NOFOLLOW : 0);
    EncodedName encoded;
    const OpenFolder *parent = contents.parent.get();
    if (parent && folder.size() > parent->prefix_length) {
        const QStringView name = QStringView(folder).sliced(parent->prefix_length);
        if (!name.contains(u'/')) {
            encode(name, encoded);
            return ::openat(parent->fd, encoded.constData(), flags | O_NOFOLLOW);
        }
    }
    encode(folder, encoded);
    return ::open(encoded.constData(), flags);
}

} // namespace

void scan_folder_posix(const QString &folder, FolderContents &contents)
{
    const int folder_fd = open_folder(folder, contents);
    if (folder_fd < 0) {
        const int error = errno;
        qCInfo(lcDnd) << "passed over" << folder << ::strerror(error);
        return;
    }
    bool kept_open = false;
    const auto close_folder = qScopeGuard([&] {
        if (!kept_open)
            ::close(folder_fd);
    });
    const QString prefix = child_prefix(folder);

    const bool complete = for_each_entry(folder_fd, [&](const char *name, unsigned char type) {
        if (is_dot_or_dot_dot(name))
            return;
        if (type == DT_UNKNOWN)
            type = entry_type_from_status(folder_fd, name);

        if (type == DT_DIR) {
            contents.subfolders << child_path(prefix, QByteArrayView(name));
            return;
        }
        if (type != DT_REG && type != DT_LNK)
            return;
        const QByteArrayView bytes(name);
        const std::optional<bool> video_ending = ascii_video_ending(bytes);
        if (video_ending == false)
            return;
        QString path = child_path(prefix, bytes);
        if (!video_ending && !is_video_name(path.sliced(prefix.size())))
            return;
        if (type == DT_LNK && !links_to_file(folder_fd, name))
            return;
        if (ends_like_transport_stream(bytes) && !begins_as_transport_stream(folder_fd, name))
            return;
        contents.videos << std::move(path);
    });
    if (!complete) {
        const int error = errno;
        qCInfo(lcDnd) << "listed only in part" << folder << ::strerror(error);
    }
    if (!contents.subfolders.isEmpty() && *contents.kept_open < OpenFolder::MOST_KEPT_OPEN) {
        contents.opened = std::make_shared<const OpenFolder>(folder_fd,
                                                             prefix.size(),
                                                             contents.kept_open);
        kept_open = true;
    }
}
