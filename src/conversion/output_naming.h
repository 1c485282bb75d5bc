#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

inline const QString OUTPUT_SUFFIX = QStringLiteral("_nokia.mp4");

// Whether a file name, or a path, names one of this program's results: it ends in OUTPUT_SUFFIX in
// any letter case, which covers the numbered "{name}_{n}_nokia.mp4" too. Letter case is ignored
// because copying through other systems may change it, and such a file is still a phone clip.
bool is_output_name(const QString &path);

// The input's file name with its extension replaced by "_nokia.mp4".
QString output_file_name(const QString &input_path);

// The output file for an input inside a folder, joined with exactly one separator.
QString output_path(const QString &input_path, const QString &output_folder);

// Hands out output paths for one batch so that two different inputs never share one output:
// a later input whose name is already taken gets "{name}_{n}_nokia.mp4" with the smallest free n.
// The batch's own inputs count as taken too, so an output never lands on an input still to convert.
class BatchOutputNames
{
public:
    explicit BatchOutputNames(const QStringList &inputs = {});
    // Inputs that join the batch later count as taken from then on.
    void add_inputs(const QStringList &inputs);
    QString claim(const QString &input_path, const QString &output_folder);

private:
    static QString key_for(const QString &path);

    QHash<QString, QString> input_by_output_; // both keyed through key_for
};
