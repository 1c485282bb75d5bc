#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct BatchReport
{
    int success = 0;
    int total = 0;
    QStringList failed_names;       // in batch order
    bool converter_missing = false; // the converter could not be started for some file
    bool aborted = false;
};

// What a running batch tells the window; called on the batch's own thread.
struct BatchListener
{
    std::function<void(int index, int total, const QString &name)> now_converting;
    std::function<void(double percent)> progress;
};

struct BatchJob
{
    QString tool;
    QStringList files;
    std::function<QString()> read_output_folder; // read afresh for each file
};

// Converts the files one after another. Stops early, without counting the rest, once `abort` is set.
BatchReport run_batch(const BatchJob &job,
                      const BatchListener &listener,
                      const std::atomic_bool &abort);

struct SummaryMessage
{
    bool is_warning = false;
    QString title;
    QString text;
};

SummaryMessage summary_message(const BatchReport &report);
Q_DECLARE_METATYPE(BatchReport)
