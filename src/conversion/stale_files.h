#pragma once

#include <QDateTime>
#include <QString>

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

// This process, on this computer.
FileOwner this_process();

// The name of a file of this shape made by `owner`, around the random part `random`.
QString owned_file_name(const OwnedFileShape &shape, const FileOwner &owner, const QString &random);

// Who made a file of this name, or nothing when the name is not of this shape.
std::optional<FileOwner> owner_of(const QString &file_name, const OwnedFileShape &shape);

// How a sweep tells that the maker of a file has gone. A process of this computer is asked
// through `running`; another computer's processes can't be asked, so its file counts as left
// behind once nothing has written to it since `abandoned_before`. A name without a computer is
// judged by its process, as its makers did.
struct StaleFileRules
{
    QString computer;
    std::function<bool(qint64 pid)> running;
    QDateTime abandoned_before;
};

// How this computer judges, now: its own processes as the system reports them, and another
// computer's file after two days without a write.
StaleFileRules stale_file_rules_of_this_computer();

// Removes the files of this shape in `folder` (not below it) that the rules call stale. Only plain
// files: a folder or a link of such a name is left alone. Returns how many it removed.
int remove_stale_files(const QString &folder,
                       const OwnedFileShape &shape,
                       const StaleFileRules &rules);
