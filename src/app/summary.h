#pragma once

#include <QString>

struct BatchReport;
struct FailedFile;
struct FileWithoutSubtitles;

// The box that ends a batch: information when every file converted with its subtitles, a warning
// naming the others, with the reason for each behind its details button.
struct SummaryMessage
{
    bool is_warning = false;
    QString title;
    QString text;
    QString details; // one "{name}: {reason}" line per failed file, then per file left without
                     // its subtitles
};

// `converter_downloading`: the converter beside the program is still being fetched, which is why
// it could not be started.
SummaryMessage summary_message(const BatchReport &report, bool converter_downloading = false);

// Why one file did not convert, as the user reads it.
QString failure_reason(const FailedFile &failure);

// Why one file was converted without its subtitles, as the user reads it.
QString subtitles_left_out_reason(const FileWithoutSubtitles &file);
