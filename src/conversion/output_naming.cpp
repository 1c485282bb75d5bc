/*
 * Names the outputs of a batch. Paths are compared through key_for, while those handed out keep
 * their own spelling. One map holds both the inputs, each keyed to itself, and the outputs claimed
 * for them, so a single lookup in claim finds either kind of clash.
 */
#include "conversion/output_naming.h"

#include "platform/file_names.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString stem_of(const QString &file_name)
{
    const qsizetype last_dot = file_name.lastIndexOf(u'.');
    // Leading dots start no extension: ".clip" and "..clip" stay whole, while "a.b.avi" gives
    // "a.b".
    if (last_dot <= 0)
        return file_name;
    const QStringView before_dot = QStringView(file_name).first(last_dot);
    const bool only_dots_before = std::all_of(before_dot.begin(), before_dot.end(), [](QChar c) {
        return c == u'.';
    });
    return only_dots_before ? file_name : file_name.first(last_dot);
}

QString join(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace

bool is_output_name(const QString &path)
{
    return path.endsWith(OUTPUT_SUFFIX, Qt::CaseInsensitive);
}

QString output_file_name(const QString &input_path)
{
    return stem_of(QFileInfo(input_path).fileName()) + OUTPUT_SUFFIX;
}

QString output_path(const QString &input_path, const QString &output_folder)
{
    return join(output_folder, output_file_name(input_path));
}

QString BatchOutputNames::key_for(const QString &path)
{
    // Made absolute and cleaned first, so that "a/../film.avi" and "film.avi" share one key.
    return file_name_key(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

BatchOutputNames::BatchOutputNames(const QStringList &inputs)
{
    add_inputs(inputs);
}

// A late input may be an output this batch has already claimed: that claim stays.
void BatchOutputNames::add_inputs(const QStringList &inputs)
{
    for (const QString &input : inputs) {
        const QString key = key_for(input);
        if (!input_by_output_.contains(key))
            input_by_output_.insert(key, key);
    }
}

QString BatchOutputNames::claim(const QString &input_path, const QString &output_folder)
{
    const QString input_key = key_for(input_path);
    const QString stem = stem_of(QFileInfo(input_path).fileName());
    QString candidate = output_path(input_path, output_folder);
    // When film.avi and film.mkv go to one folder, the first claim gets film_nokia.mp4 and the
    // second film_2_nokia.mp4.
    for (int n = 2;; ++n) {
        const QString candidate_key = key_for(candidate);
        const auto taken = input_by_output_.constFind(candidate_key);
        if (taken == input_by_output_.cend()) {
            input_by_output_.insert(candidate_key, input_key);
            return candidate;
        }
        // The same input asking again gets the path it already holds.
        if (*taken == input_key)
            return candidate;
        candidate = join(output_folder, stem + u'_' + QString::number(n) + OUTPUT_SUFFIX);
    }
}
