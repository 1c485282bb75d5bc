#include "app/counts.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MINUTE = 60;

// Rounds to the nearest multiple of `step`.
qint64 rounded(double value, qint64 step)
{
    return std::llround(value / double(step)) * step;
}

QString hours_phrase(qint64 hours)
{
    if (hours == 2)
        return u"כשעתיים"_s;
    return sentence_for_count(hours, u"כשעה"_s, u"כ־%1 שעות"_s);
}

} // namespace

QString sentence_for_count(qint64 count, const QString &one, const QString &many)
{
    return count == 1 ? one : many.arg(count);
}

QString searching_text(qint64 found)
{
    return sentence_for_count(found,
                              u"🔎 מחפש סרטונים… נמצא סרטון אחד"_s,
                              u"🔎 מחפש סרטונים… נמצאו %1"_s);
}

QString selection_text(qint64 files)
{
    return sentence_for_count(files,
                              u"📊 נגרר קובץ אחד בהצלחה!\nמוכן לעבודה."_s,
                              u"📊 נגררו %1 קבצים בהצלחה!\nמוכנים לעבודה."_s);
}

QString now_converting_text(qint64 index, qint64 total, const QString &name)
{
    // With a single file there is nothing to count.
    if (total == 1)
        return u"ממיר כעת:\n"_s + name;
    return u"ממיר כעת (%1/%2):\n%3"_s.arg(index).arg(total).arg(name);
}

QString converted_text(qint64 converted, qint64 total)
{
    if (converted == 1)
        return sentence_for_count(total,
                                  u"הומר: סרטון אחד מתוך אחד."_s,
                                  u"הומר: סרטון אחד מתוך %1."_s);
    return sentence_for_count(total,
                              u"הומרו: %1 מתוך סרטון אחד."_s.arg(converted),
                              u"הומרו: %1 מתוך %2 סרטונים."_s.arg(converted));
}

QString more_files_text(qint64 files)
{
    return sentence_for_count(files, u"ועוד קובץ אחד"_s, u"ועוד %1 קבצים"_s);
}

QString time_left_text(double seconds)
{
    const QString lead = u"⏱️ "_s;
    if (!std::isfinite(seconds) || seconds < 10.0)
        return lead + u"נותרו שניות ספורות"_s;
    // Seconds to the nearest five under a minute, minutes under an hour, then hours and minutes to
    // the nearest five.
    if (const qint64 five_seconds = rounded(seconds, 5); five_seconds < MINUTE)
        return lead + u"נותרו כ־%1 שניות"_s.arg(five_seconds);
    if (const qint64 minutes = rounded(seconds / MINUTE, 1); minutes < 60)
        return lead + sentence_for_count(minutes, u"נותרה כדקה"_s, u"נותרו כ־%1 דקות"_s);
    const qint64 five_minutes = rounded(seconds / MINUTE, 5);
    const qint64 hours = five_minutes / 60, minutes = five_minutes % 60;
    if (minutes == 0)
        return lead + (hours == 1 ? u"נותרה "_s : u"נותרו "_s) + hours_phrase(hours);
    return lead + u"נותרו "_s + hours_phrase(hours) + u" ו־%1 דקות"_s.arg(minutes);
}
