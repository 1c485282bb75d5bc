#pragma once

#include <QString>

#include <functional>

// Files a process removes or renames once done with them, which stay behind only when it dies
// first. Their names carry the id of the process that made them, "<prefix><pid>-<random><suffix>"
// with a random part of ASCII letters and digits, so that a later run can tell a stale one from
// one still being written.
struct OwnedFileShape
{
    QString prefix;
    QString suffix;
};

// The converter's unfinished output, hidden in the output folder.
OwnedFileShape temporary_output_shape();
// A download of the converter to `target`, beside it in the same folder.
OwnedFileShape download_part_shape(const QString &target);

// The name of a file of this shape made by this process, around the random part `random`.
QString owned_file_name(const OwnedFileShape &shape, const QString &random);

// The id of the process that made a file of this name, or 0 when the name is not of this shape.
qint64 owner_of(const QString &file_name, const OwnedFileShape &shape);

// Removes the files of this shape in `folder` (not below it) whose process no longer runs, as
// `running` tells. Only plain files: a folder or a link of such a name is left alone. Returns how
// many it removed.
int remove_stale_files(const QString &folder,
                       const OwnedFileShape &shape,
                       const std::function<bool(qint64 pid)> &running);
