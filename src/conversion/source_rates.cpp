#include "conversion/source_rates.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// FFmpeg prints a rate with two decimals at most, a whole number without them, and thousands as
// "1k": 59.94, 25, 12.50, 90k. NTSC's rates, which are not decimals, are told apart by being whole
// numbers times 1000/1001 within the rounding.
std::optional<FrameRate> printed_rate(const QString &rest, const QRegularExpression &shape)
{
    const QRegularExpressionMatch match = shape.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    const double printed = match.captured(1).toDouble()
                           * (match.capturedView(2).isEmpty() ? 1 : 1000);
    const qint64 hundredths = std::llround(printed * 100);
    if (hundredths <= 0)
        return std::nullopt;
    if (hundredths % 100 == 0)
        return FrameRate{hundredths / 100, 1};
    const qint64 ntsc = std::llround(printed * 1.001);
    if (ntsc > 0 && std::abs(printed - double(ntsc) * 1000.0 / 1001.0) < 0.006)
        return FrameRate{ntsc * 1000, 1001};
    const qint64 common = std::gcd(hundredths, qint64(100));
    return FrameRate{hundredths / common, 100 / common};
}

// The rate FFmpeg keeps a picture at (its av_guess_frame_rate): the stream's own, unless that is
// far above an ordinary average, as a container's clock is.
std::optional<FrameRate> kept_frame_rate(const QString &rest)
{
    static const QRegularExpression own_shape(uR"((?:^|, )(\d+(?:\.\d+)?)(k?) tbr(?:,|\s|$))"_s);
    static const QRegularExpression average_shape(uR"((?:^|, )(\d+(?:\.\d+)?)(k?) fps(?:,|\s|$))"_s);
    const std::optional<FrameRate> own = printed_rate(rest, own_shape);
    const std::optional<FrameRate> average = printed_rate(rest, average_shape);
    if (own && average && average->value() < 70 && own->value() > 210)
        return average;
    return own ? own : average;
}

std::optional<int> sample_rate(const QString &rest)
{
    static const QRegularExpression shape(uR"(, (\d+) Hz(?:,|$))"_s);
    const QRegularExpressionMatch match = shape.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    const int hertz = match.captured(1).toInt();
    return hertz > 0 ? std::optional(hertz) : std::nullopt;
}

// More than any line or any whole description, however many streams, chapters and titles it lists:
// what a converter writes beyond this before its first frame is a flood of something else, and is
// not kept or read.
constexpr qsizetype LONGEST_LINE = 64 * 1024;
constexpr qsizetype LONGEST_DESCRIPTION = 1024 * 1024;

// How far above the phone's rate a picture may be and still count as at it.
constexpr double FRAME_RATE_LEEWAY = 1.01;

// The rates AAC takes that the phone plays, lowest first: AAC also takes 7.35 kHz, and 64 to 96 kHz.
constexpr std::array
    PHONE_AAC_SAMPLE_RATES{8'000, 11'025, 12'000, 16'000, 22'050, 24'000, 32'000, 44'100, 48'000};
// The compact disc's rate, and its family's: the multiples of 11.025 kHz (88.2 kHz, 176.4 kHz).
constexpr int CD_SAMPLE_RATE = 44'100;
constexpr int CD_FAMILY_STEP = 11'025;

} // namespace

bool SourceDescriptionReader::feed(QByteArrayView piece)
{
    if (complete_)
        return true;
    read_ += piece.size();
    if (read_ > LONGEST_DESCRIPTION) {
        partial_line_.clear();
        return false;
    }
    // Progress lines end in a carriage return, a Windows converter's lines in both.
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size() && !complete_; ++i) {
        if (piece.at(i) != '\n' && piece.at(i) != '\r')
            continue;
        partial_line_ += piece.sliced(start, i - start);
        take_line(QString::fromUtf8(partial_line_));
        partial_line_.clear();
        start = i + 1;
    }
    if (!complete_) {
        partial_line_ += piece.sliced(start);
        if (partial_line_.size() > LONGEST_LINE)
            partial_line_.clear();
    }
    return complete_;
}

void SourceDescriptionReader::take_line(const QString &line)
{
    // A stream's line is indented, so a title's further lines, indented behind a colon, are never
    // taken for one; the output's own streams, described after "Output #0", are not the source's.
    static const QRegularExpression any_stream(uR"(^\s+Stream #0:(\d+))"_s);
    static const QRegularExpression described_stream(
        uR"(^\s+Stream #0:\d+[^:]*: (Video|Audio): (.*)$)"_s);
    static const QRegularExpression taken_stream(uR"(^\s+Stream #0:(\d+)\S* -> #)"_s);
    // "Stream #0:2(heb): Subtitle: subrip (default)"; newer converters add the stream's id in
    // brackets and the codec's long name.
    static const QRegularExpression subtitle_stream(
        uR"(^\s+Stream #0:\d+(?:\[\w+\])?(?:\(([^)]*)\))?[^:]*: Subtitle: ([\w-]+)(.*)$)"_s);
    if (line.isEmpty())
        return;
    // FFmpeg quotes the source's name as given, line breaks and all, and closes it with "':".
    if (section_ == Section::SourceName) {
        if (line.endsWith(u"':"))
            section_ = Section::Input;
        return;
    }
    if (line.startsWith(u"Press [q]") || line.startsWith(u"frame=") || line.startsWith(u"size=")) {
        complete_ = true;
    } else if (line.startsWith(u"Input #0")) {
        section_ = line.endsWith(u"':") ? Section::Input : Section::SourceName;
    } else if (line.startsWith(u"Stream mapping:")) {
        section_ = Section::Mapping;
    } else if (section_ == Section::Input && !line.startsWith(u' ')) {
        section_ = Section::After;
    } else if (section_ == Section::Input) {
        const QRegularExpressionMatch stream = any_stream.match(line);
        if (!stream.hasMatch())
            return;
        const int index = stream.captured(1).toInt();
        if (described_numbers_.contains(index))
            return;
        described_numbers_.insert(index);
        if (const QRegularExpressionMatch subtitle = subtitle_stream.match(line);
            subtitle.hasMatch()) {
            subtitle_tracks_ << SubtitleTrack{subtitle.captured(2),
                                              subtitle.captured(1),
                                              subtitle.capturedView(3).contains(u"(default)")};
            return;
        }
        const QRegularExpressionMatch match = described_stream.match(line);
        // A cover picture is shown as one still frame, at no rate of its own.
        if (match.hasMatch() && !match.capturedView(2).contains(u"(attached pic)"))
            described_ << Stream{index,
                                 match.capturedView(1) == u"Video",
                                 kept_frame_rate(match.captured(2)),
                                 sample_rate(match.captured(2))};
    } else if (section_ == Section::Mapping) {
        const QRegularExpressionMatch match = taken_stream.match(line);
        if (match.hasMatch())
            taken_ << match.captured(1).toInt();
        else
            section_ = Section::After;
    }
}

SourceRates SourceDescriptionReader::rates() const
{
    SourceRates rates;
    bool picture_taken = false, sound_taken = false;
    for (const int index : taken_) {
        for (const Stream &stream : described_) {
            if (stream.index != index)
                continue;
            if (stream.video && !std::exchange(picture_taken, true))
                rates.frame_rate = stream.frame_rate;
            if (!stream.video && !std::exchange(sound_taken, true))
                rates.sample_rate = stream.sample_rate;
        }
    }
    return rates;
}

OutputRates output_rates_for(const SourceRates &source)
{
    OutputRates output;
    if (source.frame_rate && source.frame_rate->value() > MAX_OUTPUT_FRAME_RATE) {
        const FrameRate rate = *source.frame_rate;
        const auto divisor = qint64(
            std::ceil(rate.value() / (MAX_OUTPUT_FRAME_RATE * FRAME_RATE_LEEWAY) - 1e-9));
        const qint64 denominator = rate.denominator * divisor;
        const qint64 common = std::gcd(rate.numerator, denominator);
        output.frame_rate = FrameRate{rate.numerator / common, denominator / common};
        if (output.frame_rate->value() > MAX_OUTPUT_FRAME_RATE)
            output.frame_rate = FrameRate{qint64(MAX_OUTPUT_FRAME_RATE), 1};
    }
    if (source.sample_rate) {
        const int rate = *source.sample_rate;
        int wanted = rate;
        if (rate > MAX_OUTPUT_SAMPLE_RATE)
            wanted = rate % CD_FAMILY_STEP == 0 ? CD_SAMPLE_RATE : MAX_OUTPUT_SAMPLE_RATE;
        else if (std::find(PHONE_AAC_SAMPLE_RATES.cbegin(), PHONE_AAC_SAMPLE_RATES.cend(), rate)
                 == PHONE_AAC_SAMPLE_RATES.cend())
            wanted = *std::find_if(PHONE_AAC_SAMPLE_RATES.cbegin(),
                                   PHONE_AAC_SAMPLE_RATES.cend(),
                                   [&](int phone_rate) { return phone_rate >= rate; });
        if (wanted != rate)
            output.sample_rate = wanted;
    }
    return output;
}
