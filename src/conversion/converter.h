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
    NotStarted,        // the converter could not be started at all
    FolderNotWritable, // the temporary output could not be created in the output folder
    ConverterFailed,   // the converter exited with a non-zero status
    ConverterCrashed,  // the converter was ended by a crash or a signal
    NotPutInPlace,     // the finished output could not replace the output file
    Aborted,           // the batch was stopped: the converter was killed
};

struct ConversionResult
{
    ConversionOutcome outcome = ConversionOutcome::Converted;
    // Why it failed, in the words of whoever knows: the converter's last error line, or what the
    // system says of a crash or a failed rename. Empty where the outcome says it all.
    QString detail;
};

// Runs the converter once for one input and waits for it. The converter writes into a temporary
// file beside the output, which replaces the output only on success, so a failure never touches an
// earlier result. Setting `abort` kills the converter and returns soon after.
ConversionResult run_conversion(const QString &tool,
                                const QString &input,
                                const QString &output,
                                const std::atomic_bool &abort);

// The line of a converter's error stream that says why it failed: the last one, passing over
// progress updates and the closing "Conversion failed!".
QString last_error_line(const QByteArray &error_stream_tail);
