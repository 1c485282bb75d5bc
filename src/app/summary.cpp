/*
 * Turns a batch's report into the title, text and details of its closing box. summary_message
 * picks one of three openings: no failures and no missing subtitles, missing subtitles only, or
 * failures. Failures are written first; add_files_without_subtitles then appends to the same
 * message, so text and details must be set before it runs. The text names a limited number of
 * files, while the details hold a reason for each one.
 */
#include "app/summary.h"

#include "app/counts.h"
#include "conversion/batch.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Limits each list of names in the text, not the details: of 12 names, ten are shown and the last
// line counts the other 2.
constexpr qsizetype MAX_LISTED_FILES = 10;
}

QString failure_reason(const FailedFile &failure)
{
    switch (failure.why) {
    case ConversionOutcome::NotStarted:
        return u"לא ניתן להפעיל את ffmpeg"_s;
    case ConversionOutcome::FolderNotWritable:
        return u"לא ניתן לכתוב לתיקיית היעד"_s;
    case ConversionOutcome::ConverterCrashed:
        return u"ffmpeg קרס (%1)"_s.arg(failure.detail);
    // These outcomes have no wording of their own and fall through to the recorded detail, or to a
    // general ffmpeg failure when that is empty.
    case ConversionOutcome::ConverterFailed:
    case ConversionOutcome::NotPutInPlace:
    case ConversionOutcome::Converted:
    case ConversionOutcome::Aborted:
        break;
    }
    return failure.detail.isEmpty() ? u"ffmpeg נכשל"_s : failure.detail;
}

QString subtitles_left_out_reason(const FileWithoutSubtitles &file)
{
    const QString left_out = u"הכתוביות לא נצרבו: "_s;
    switch (file.why.why) {
    case SubtitleProblem::Unreadable:
        return left_out + u"לא ניתן לקרוא את "_s + file.why.subtitles;
    case SubtitleProblem::NotSubtitles:
        return left_out + u"אין כתוביות בקובץ "_s + file.why.subtitles;
    case SubtitleProblem::UnknownEncoding:
        return left_out + u"הקובץ "_s + file.why.subtitles + u" כתוב בקידוד שאינו נתמך"_s;
    case SubtitleProblem::ConverterRefused:
        break;
    }
    return left_out + (file.why.detail.isEmpty() ? u"ffmpeg נכשל"_s : file.why.detail);
}

namespace {

// The first files of `names`, one to a line, and how many more there are.
QString listed_names(const QStringList &names)
{
    // first() must not be asked for more names than there are, hence the smaller of the two
    // numbers.
    QStringList listed = names.first(std::min(names.size(), MAX_LISTED_FILES));
    if (names.size() > MAX_LISTED_FILES)
        listed << more_files_text(names.size() - MAX_LISTED_FILES);
    return listed.join(u'\n');
}

// The files converted without their subtitles, named under the rest of the text, with their
// reasons behind the details button, after those of the files that failed.
void add_files_without_subtitles(const BatchReport &report, SummaryMessage &message)
{
    if (report.without_subtitles.isEmpty())
        return;
    QStringList names, details;
    for (const FileWithoutSubtitles &file : report.without_subtitles) {
        names << file.name;
        details << file.name + u": "_s + subtitles_left_out_reason(file);
    }
    message.text += u"\n\nהומרו בלי כתוביות:\n"_s + listed_names(names);
    // The failures' lines are joined without a final newline, so one is added here; with no
    // failures the details start directly with these files.
    if (!message.details.isEmpty())
        message.details += u'\n';
    message.details += details.join(u'\n');
}

} // namespace

SummaryMessage summary_message(const BatchReport &report, bool converter_downloading)
{
    SummaryMessage message;
    message.title = u"סיום המרה קבוצתית"_s;
    const QString counts = converted_text(report.success, report.total);
    if (report.failures.isEmpty() && report.without_subtitles.isEmpty()) {
        message.text = u"התהליך הסתיים בהצלחה!\n\n"_s + counts;
        return message;
    }
    message.is_warning = true;
    if (report.failures.isEmpty()) {
        message.text = u"ההמרה הסתיימה.\n\n"_s + counts;
        add_files_without_subtitles(report, message);
        return message;
    }
    QStringList names, details;
    for (const FailedFile &failure : report.failures) {
        names << failure.name;
        details << failure.name + u": "_s + failure_reason(failure);
    }
    message.text = u"ההמרה הסתיימה עם שגיאות.\n\n"_s + counts + u"\n\nלא הומרו:\n"_s
                   + listed_names(names);
    // One file whose converter could not be started is enough for the hint below. A download in
    // progress adds nothing to the text by itself.
    const bool converter_missing = std::any_of(report.failures.cbegin(),
                                               report.failures.cend(),
                                               [](const FailedFile &failure) {
                                                   return failure.why
                                                          == ConversionOutcome::NotStarted;
                                               });
    if (converter_missing && converter_downloading)
        message.text += u"\n\nffmpeg עדיין בהורדה. נסו שוב בעוד רגע."_s;
    else if (converter_missing)
        message.text += u"\n\nלא ניתן להפעיל את ffmpeg. ודאו שהוא מותקן."_s;
    // Assigned before the call below, which appends: the other way round, the subtitle reasons
    // would be overwritten.
    message.details = details.join(u'\n');
    add_files_without_subtitles(report, message);
    return message;
}
