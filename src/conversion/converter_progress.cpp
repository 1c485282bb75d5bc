/*
 * Turns the converter's messages, arriving in pieces cut anywhere, into the part of the input
 * converted so far. feed() joins the pieces into lines and hands each to take_line(), which keeps
 * the input's length and the furthest time reached; fraction() divides the two. The parsers answer
 * nothing, rather than zero, for text they cannot read. The length counts only if it comes before
 * the first readable progress time.
 */
#include "conversion/converter_progress.h"

#include <QByteArrayList>

#include <algorithm>

namespace {

// A progress line is about a hundred characters; a longer run without a line end is not one.
constexpr qsizetype LONGEST_LINE = 1024;

bool all_digits(QByteArrayView text)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<double> whole_number(QByteArrayView text)
{
    if (!all_digits(text) || text.size() > 9)
        return {};
    return text.toByteArray().toDouble();
}

// "05" or "05.25".
std::optional<double> decimal_number(QByteArrayView text)
{
    const qsizetype point = text.indexOf('.');
    if (point < 0)
        return whole_number(text);
    const QByteArrayView whole = text.first(point), part = text.sliced(point + 1);
    // Digits are needed on both sides of the point, so "5." and ".5" give nothing.
    if (!all_digits(whole) || !all_digits(part) || whole.size() > 9)
        return {};
    return text.toByteArray().toDouble();
}

// The value of the field `key` ("time=") in a line of fields separated by spaces.
QByteArrayView field_value(QByteArrayView line, QByteArrayView key)
{
    qsizetype at = 0;
    while ((at = line.indexOf(key, at)) >= 0) {
        // The key must start a field: in "xtime=1 time=2" the first match is passed over and the
        // value is "2".
        if (at == 0 || line.at(at - 1) == ' ')
            break;
        at += key.size();
    }
    if (at < 0)
        return {};
    const QByteArrayView rest = line.sliced(at + key.size());
    const qsizetype end = rest.indexOf(' ');
    return end < 0 ? rest : rest.first(end);
}

} // namespace

std::optional<double> parse_clock(QByteArrayView text)
{
    const QByteArrayList parts = text.trimmed().toByteArray().split(':');
    // "N/A" fails here for want of colons; a negative time fails below, since a sign is not a
    // digit.
    if (parts.size() != 3 || parts.at(1).size() != 2)
        return {};
    const auto hours = whole_number(parts.at(0));
    const auto minutes = whole_number(parts.at(1));
    const auto seconds = decimal_number(parts.at(2));
    if (!hours || !minutes || !seconds || *minutes >= 60 || *seconds >= 60)
        return {};
    // "01:02:03.5" gives 3600 + 120 + 3.5 = 3723.5 seconds.
    return *hours * 3600 + *minutes * 60 + *seconds;
}

std::optional<double> parse_duration_line(QByteArrayView line)
{
    constexpr QByteArrayView key = "Duration:";
    line = line.trimmed();
    if (!line.startsWith(key))
        return {};
    const QByteArrayView rest = line.sliced(key.size());
    const qsizetype comma = rest.indexOf(',');
    return parse_clock(comma < 0 ? rest : rest.first(comma));
}

std::optional<double> parse_progress_time(QByteArrayView line)
{
    line = line.trimmed();
    if (!line.startsWith("frame=") && !line.startsWith("size="))
        return {};
    return parse_clock(field_value(line, "time="));
}

bool ConverterProgressReader::feed(QByteArrayView piece)
{
    // Compared with the value at the end, so several lines in one piece report progress at most
    // once.
    const std::optional<double> before = fraction();
    while (!piece.isEmpty()) {
        const auto end = std::find_if(piece.begin(), piece.end(), [](char c) {
            return c == '\n' || c == '\r';
        });
        const qsizetype length = end - piece.begin();
        if (!partial_line_overlong_)
            partial_line_ += piece.first(length);
        // The flag outlasts this call: the rest of an overlong line is skipped, piece after piece,
        // until its line end.
        if (partial_line_.size() > LONGEST_LINE) {
            partial_line_overlong_ = true;
            partial_line_.clear();
        }
        if (end == piece.end())
            break;
        if (!partial_line_overlong_)
            take_line(partial_line_);
        partial_line_.clear();
        partial_line_overlong_ = false;
        // The "\n" of a "\r\n" pair yields an empty line, which take_line() ignores.
        piece = piece.sliced(length + 1);
    }
    const std::optional<double> after = fraction();
    return after && (!before || *after > *before);
}

void ConverterProgressReader::take_line(QByteArrayView line)
{
    if (const auto time = parse_progress_time(line)) {
        position_ = std::max(position_, *time);
        duration_read_ = true; // the input's length comes before the first progress line or never
    } else if (!duration_read_ && line.trimmed().startsWith("Duration:")) {
        // An unreadable length also settles the matter: fraction() then stays empty for good.
        duration_ = parse_duration_line(line);
        duration_read_ = true;
    }
}

std::optional<double> ConverterProgressReader::fraction() const
{
    if (!duration_ || *duration_ <= 0.0)
        return {};
    // 20 of 80 seconds gives 0.25; once the cap is reached, feed() reports no more progress.
    return std::min(position_ / *duration_, MOST_OF_A_FILE);
}
