#include "conversion/stale_files.h"

#include "conversion/logging.h"
#include "platform/process_status.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Most host names fit whole; a longer one is cut to a hint and a digest of the whole name.
constexpr qsizetype LONGEST_PLAIN_TOKEN = 32;
constexpr qsizetype LONGEST_HINT = 23;

constexpr qsizetype MACHINE_DIGEST_LENGTH = 8;

// The machine id is meant to stay on its machine: others derive their own ids from it under keys
// of their own, and so does this program, so that the names it leaves in shared folders do not
// carry a digest that anyone can match against the id.
constexpr char MACHINE_ID_KEY[] = "tavrin: the computer of a file left behind";

QString short_digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(MACHINE_DIGEST_LENGTH));
}

QString short_machine_digest(const QByteArray &machine_id)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(machine_id,
                                                                QByteArray(MACHINE_ID_KEY),
                                                                QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(MACHINE_DIGEST_LENGTH));
}

bool is_ascii_letter_or_digit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The ASCII letters and digits of the name, lower-cased, each run of anything else one hyphen.
QString ascii_groups(const QString &name)
{
    QString groups;
    for (const QChar c : name) {
        if (is_ascii_letter_or_digit(c))
            groups += c.toLower();
        else if (!groups.isEmpty() && !groups.endsWith(u'-'))
            groups += u'-';
    }
    if (groups.endsWith(u'-'))
        groups.chop(1);
    return groups;
}

} // namespace

OwnedFileShape temporary_output_shape()
{
    return {u".tavrin-"_s, u".mp4"_s};
}

OwnedFileShape download_part_shape(const QString &target)
{
    return {QFileInfo(target).fileName() + u'.', u".part"_s};
}

// A name of ASCII letters, digits and single inner hyphens is its own token, which people reading
// the folder recognise. Any other (a dotted full name, a Hebrew or an empty one, a long one) loses
// something on the way, so its token ends in a digest of the whole name, which keeps apart names
// that differ only in what was lost; what ASCII it has comes first as a hint.
QString computer_token(const QString &host_name)
{
    const QString groups = ascii_groups(host_name);
    const bool whole = std::all_of(host_name.cbegin(),
                                   host_name.cend(),
                                   [](QChar c) { return is_ascii_letter_or_digit(c) || c == u'-'; })
                       && groups.size() == host_name.size();
    if (whole && !groups.isEmpty() && groups.size() <= LONGEST_PLAIN_TOKEN)
        return groups;
    const QString digest = short_digest(host_name.toLower().toUtf8());
    QString hint = groups.left(LONGEST_HINT);
    if (hint.endsWith(u'-'))
        hint.chop(1);
    return hint.isEmpty() ? digest : hint + u'-' + digest;
}

QString computer_token(const QString &host_name, const QByteArray &machine_id)
{
    return computer_token(host_name) + u'-' + short_machine_digest(machine_id);
}

FileOwner this_process()
{
    return {computer_token(QSysInfo::machineHostName(), QSysInfo::machineUniqueId()),
            QCoreApplication::applicationPid()};
}

QString owned_file_name(const OwnedFileShape &shape, const FileOwner &owner, const QString &random)
{
    const QString computer = owner.computer.isEmpty() ? QString() : owner.computer + u'-';
    return shape.prefix + computer + QString::number(owner.pid) + u'-' + random + shape.suffix;
}

std::optional<FileOwner> owner_of(const QString &file_name, const OwnedFileShape &shape)
{
    if (!file_name.startsWith(shape.prefix) || !file_name.endsWith(shape.suffix)
        || file_name.size() < shape.prefix.size() + shape.suffix.size())
        return std::nullopt;
    // The random part and the process id are the last two groups; a computer's token, which
    // holds no hyphen at either end nor two in a row, is all before them.
    static const QRegularExpression middle_shape(
        u"^(?:([a-z0-9]+(?:-[a-z0-9]+)*)-)?([1-9][0-9]{0,9})-[A-Za-z0-9]+$"_s);
    const QRegularExpressionMatch match = middle_shape.match(
        QStringView(file_name).sliced(shape.prefix.size(),
                                      file_name.size() - shape.prefix.size() - shape.suffix.size()));
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 pid = match.capturedView(2).toLongLong();
    if (pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return FileOwner{match.captured(1), pid};
}

std::optional<QDateTime> time_of_a_fresh_file(const QString &folder, const OwnedFileShape &shape)
{
    // Named as this process's own, so that should it die before removing it, a sweep removes it.
    QFile fresh(QDir(folder).filePath(
        owned_file_name(shape,
                        this_process(),
                        QString::number(QRandomGenerator::global()->generate64(), 36))));
    if (!fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    fresh.close();
    const QDateTime stamped = QFileInfo(fresh.fileName()).lastModified();
    fresh.remove();
    if (!stamped.isValid())
        return std::nullopt;
    return stamped;
}

StaleFileRules stale_file_rules_of_this_computer()
{
    return {this_process().computer, process_running, time_of_a_fresh_file};
}

int remove_stale_files(const QString &folder,
                       const OwnedFileShape &shape,
                       const StaleFileRules &rules)
{
    int removed = 0;
    const QFileInfoList candidates = QDir(folder).entryInfoList({shape.prefix + u'*' + shape.suffix},
                                                                QDir::Files | QDir::Hidden
                                                                    | QDir::NoSymLinks);
    // Asked once, and only of a folder that holds a file to judge by its age.
    std::optional<std::optional<QDateTime>> folder_now;
    const auto unwritten_long = [&](const QFileInfo &file) {
        if (!folder_now)
            folder_now = rules.folder_now(folder, shape);
        const QDateTime written = file.lastModified();
        return *folder_now && written.isValid()
               && written.secsTo(**folder_now)
                      > std::chrono::seconds(UNWRITTEN_UNTIL_ABANDONED).count();
    };
    for (const QFileInfo &candidate : candidates) {
        const std::optional<FileOwner> owner = owner_of(candidate.fileName(), shape);
        if (!owner)
            continue;
        bool stale = false;
        if (owner->computer == rules.computer)
            stale = !rules.running(owner->pid);
        else if (owner->computer.isEmpty())
            stale = !rules.running(owner->pid) && unwritten_long(candidate);
        else
            stale = unwritten_long(candidate);
        if (!stale)
            continue;
        if (QFile::remove(candidate.filePath()))
            ++removed;
        else
            qCDebug(lcConversion) << "cannot remove the stale" << candidate.filePath();
    }
    return removed;
}
