#include "app/summary.h"

#include "conversion/batch.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype MAX_LISTED_FAILURES = 10;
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
