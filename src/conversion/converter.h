#pragma once

#include "conversion/profile.h"
#include "conversion/subtitles.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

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
    // Why it failed, in the words of whoever knows: the converter's line that names the error
    // (see converter_error_reason), or what the system says of a crash or a failed rename. Empty
    // where the outcome says it all.
    QString detail;
    // Converted without the subtitles that go with it, and why.
    std::optional<SubtitlesLeftOut> subtitles_left_out = std::nullopt;
};

// How long a converter may take to say which frame rate option it takes. It answers at once, but a
// converter that waits on something (a wrapper, a network drive that stopped answering, a scanner
// holding the file) would hold up the batch for good. A first start that the system scans first,
// as Windows does a program it has not seen, takes a few seconds.
constexpr std::chrono::milliseconds FRAME_RATE_QUESTION_LIMIT{10'000};

// Which frame rate option the converter takes, asked of it by one quick run with "-fps_mode cfr
// -version" (a batch asks through frame_rate_option_for, which remembers the answer). A converter
// that cannot be started gets "-fps_mode". No answer when `abort` was set, or when the converter
// had not ended within `time_limit` of its start: it is killed then. Like run_conversion, it waits
// in an event loop of the calling thread, so the program must have its application object.
std::optional<FrameRateOption> probe_frame_rate_option(
    const QString &tool,
    const std::atomic_bool &abort,
    std::chrono::milliseconds time_limit = FRAME_RATE_QUESTION_LIMIT);
// The option for a converter whose probe wrote this to its error stream.
FrameRateOption frame_rate_option_from_probe(const QByteArray &probe_error_stream);

// What a conversion burns subtitles in with.
struct SubtitleSettings
{
    QString file_beside;  // the subtitle file beside the input (see SidecarFinder); empty for none
    QString fonts_folder; // the folder of the font they are drawn in; empty for the system's fonts
};

// Hears the part of the input converted so far, from 0 up to just below 1, each time the converter
// reports more (see ConverterProgressReader); not at all for an input of unknown length.
using ProgressListener = std::function<void(double file_fraction)>;

// Runs the converter once for one input and waits for it. The converter writes into a temporary
// file beside the output, which replaces the output only on success, so a failure never touches an
// earlier result. Setting `abort` kills the converter and returns soon after; so does telling the
// calling thread's event loop to quit (QThread::quit), at once. A failure is logged with its
// reason. `on_progress` is called on the calling thread while the converter runs. A source whose
// picture or sound is faster than the phone plays (see output_rates_for), as the converter
// describes it before its first frame, is converted again at once at rates the phone plays.
// Subtitles are burned in: a subtitle file beside the input, else a subtitle track of its own (see
// chosen_subtitle_track), found in the converter's description and likewise converted again at
// once. Subtitles that cannot be read, or that the converter fails on before its first frame, are
// left out: the input converts without them, and the result says why.
ConversionResult run_conversion(const QString &tool,
                                const QString &input,
                                const QString &output,
                                const std::atomic_bool &abort,
                                FrameRateOption frame_rate = FrameRateOption::FpsMode,
                                const ProgressListener &on_progress = {},
                                const SubtitleSettings &subtitles = {});
