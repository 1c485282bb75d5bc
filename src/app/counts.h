#pragma once

#include <QString>

// Every count the user reads, in one place, as a Hebrew speaker says it: one thing gets a sentence
// built for it ("קובץ אחד"), never the plural with a 1 in it.

// `one` for a count of 1; otherwise `many`, its %1 filled with the count (0 included).
QString sentence_for_count(qint64 count, const QString &one, const QString &many);

// The drop text while dropped folders are searched: how many videos were found so far.
QString searching_text(qint64 found);
// The drop text once videos are chosen.
QString selection_text(qint64 files);
// The drop text while file `index` of `total` converts.
QString now_converting_text(qint64 index, qint64 total, const QString &name);
// The summary's line of how many converted.
QString converted_text(qint64 converted, qint64 total);
// Closes a list of names cut short: how many more there are.
QString more_files_text(qint64 files);
// The line under the now-converting text: the time a batch has left, rounded as people say it.
QString time_left_text(double seconds);
