#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Files a process removes or renames once done with them, which stay behind only when it dies
// first. Their names say which process of which computer made them,
// "<prefix><computer>-<pid>-<random><suffix>" with a random part of ASCII letters and digits, so
// that a later run can tell a stale one from one still being written, also in a folder that
// several computers write to (a NAS, a shared Windows folder). Names made before they said which
// computer, "<prefix><pid>-<random><suffix>", are still told apart by their process.
struct OwnedFileShape
{
    QString prefix;
    QString suffix;
};

// The converter's unfinished output, hidden in the output folder.
OwnedFileShape temporary_output_shape();
// A download of the converter to `target`, beside it in the same folder.
OwnedFileShape download_part_shape(const QString &target);

struct FileOwner
{
    // The computer's token (see computer_token); empty in a name of the form without one.
    QString computer;
    qint64 pid = 0;
};

// The computer's host name as it goes into a file name that any file system takes: lower-case
// ASCII letters and digits in groups joined by single hyphens, at most 32 characters. Two host
// names that differ in more than letter case give two tokens.
QString computer_token(const QString &host_name);
// A computer's token in the names it gives its files: its host name's, then a short digest of the
// machine's own id under a key of this program's, which gives away nothing of the id. Cloned virtual machines, default names ("raspberrypi", "localhost") and WSL
// beside its Windows share a host name, but not that id.
QString computer_token(const QString &host_name, const QByteArray &machine_id);

// This process, on this computer.
FileOwner this_process();

// The name of a file of this shape made by `owner`, around the random part `random`.
QString owned_file_name(const OwnedFileShape &shape, const FileOwner &owner, const QString &random);

// Who made a file of this name, or nothing when the name is not of this shape.
std::optional<FileOwner> owner_of(const QString &file_name, const OwnedFileShape &shape);

// A conversion or a download writes on as long as it runs; one without a write for this long has
// lost its program, or its computer, whatever that computer says.
constexpr std::chrono::hours UNWRITTEN_UNTIL_ABANDONED{48};

// How a sweep tells that the maker of a file has gone. A process of this computer is asked
// through `running`. Another computer's processes can't be asked, so its file counts as left
// behind once nothing has written to it for UNWRITTEN_UNTIL_ABANDONED, by the folder's own clock:
// the time stamps of a file server without a working clock, or with one running ahead, may be
// years away from this computer's. A name without a computer may be another computer's too: it is
// left behind only when its process runs here no more and it is that long unwritten.
struct StaleFileRules
{
    QString computer;
    std::function<bool(qint64 pid)> running;
    // The folder's time now, asked only when a file needs it: what its file system stamps a file
    // it has just been given with. Nothing when that can't be told; no one's file is then judged
    // by its age.
    std::function<std::optional<QDateTime>(const QString &folder, const OwnedFileShape &shape)>
        folder_now;
};

// The modification time that the folder's file system gives a file of this shape made by this
// process just now, which it then removes; nothing when it can't make one.
std::optional<QDateTime> time_of_a_fresh_file(const QString &folder, const OwnedFileShape &shape);

// How this computer judges: its own processes as the system reports them, the age of a file by the
// time of a fresh one beside it.
StaleFileRules stale_file_rules_of_this_computer();

// Removes the files of this shape in `folder` (not below it) that the rules call stale. Only plain
// files: a folder or a link of such a name is left alone. Returns how many it removed.
int remove_stale_files(const QString &folder,
                       const OwnedFileShape &shape,
                       const StaleFileRules &rules);
