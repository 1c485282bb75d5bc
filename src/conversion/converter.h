#pragma once

#include <QString>

#include <atomic>

// Whether anything, even a folder or a dangling link, exists under the local converter's name.
bool local_converter_present(const QString &local_converter);

// The converter for a batch: the one beside the program when anything exists under that name,
// otherwise "ffmpeg" found through the search path (never in the current folder). Empty when
// there is none; running an empty tool fails to start.
QString choose_tool(const QString &local_converter);

enum class ConversionOutcome {
    Converted,
    Failed, // the converter ran and did not exit normally with status 0, or the output could not be put in place
    NotStarted, // the converter could not be started at all
    Aborted,    // the batch was stopped: the converter was killed
};

// Runs the converter once for one input and waits for it. The converter writes into a temporary
// file beside the output, which replaces the output only on success, so a failure never touches an
// earlier result. Setting `abort` kills the converter and returns soon after.
ConversionOutcome run_conversion(const QString &tool,
                                 const QString &input,
                                 const QString &output,
                                 const std::atomic_bool &abort);
