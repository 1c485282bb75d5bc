#include "conversion/batch.h"

#include "conversion/converter.h"
#include "conversion/output_naming.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype MAX_LISTED_FAILURES = 10;
}

BatchReport run_batch(const BatchJob &job,
                      const BatchListener &listener,
                      const std::atomic_bool &abort)
{
    BatchReport report;
    report.total = int(job.files.size());
    BatchOutputNames names(job.files);
    for (int index = 1; index <= report.total; ++index) {
        const QString &path = job.files.at(index - 1);
        const QString name = QFileInfo(path).fileName();
        const QString output = names.claim(path, job.read_output_folder());
        listener.now_converting(index, report.total, name);

        switch (run_conversion(job.tool, path, output, abort)) {
        case ConversionOutcome::Converted:
            ++report.success;
            break;
        case ConversionOutcome::NotStarted:
            report.converter_missing = true;
            report.failed_names << name;
            break;
        case ConversionOutcome::Failed:
            report.failed_names << name;
            break;
        case ConversionOutcome::Aborted:
            report.aborted = true;
            return report;
        }
        listener.progress(double(index) / double(report.total) * 100.0);
    }
    return report;
}

SummaryMessage summary_message(const BatchReport &report)
{
    SummaryMessage message;
    message.title = u"סיום המרה קבוצתית"_s;
    const QString counts = u"הומרו: %1 מתוך %2 סרטונים."_s.arg(report.success).arg(report.total);
    if (report.success == report.total) {
        message.text = u"התהליך הסתיים בהצלחה!\n\n"_s + counts;
        return message;
    }
    message.is_warning = true;
    QStringList listed = report.failed_names.first(
        std::min(MAX_LISTED_FAILURES, report.failed_names.size()));
    if (report.failed_names.size() > MAX_LISTED_FAILURES)
        listed << u"ועוד %1 קבצים"_s.arg(report.failed_names.size() - MAX_LISTED_FAILURES);
    message.text = u"ההמרה הסתיימה עם שגיאות.\n\n"_s + counts + u"\n\nלא הומרו:\n"_s
                   + listed.join(u'\n');
    if (report.converter_missing)
        message.text += u"\n\nלא ניתן להפעיל את ffmpeg. ודאו שהוא מותקן."_s;
    return message;
}
