#include "conversion/subtitles.h"

#include "conversion/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Bytes 0x80 to 0xFF of the single-byte code pages, as their makers map them; U+FFFD where a code
// page leaves a byte unused.
constexpr std::array<char16_t, 128> WINDOWS_1255{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0xFFFD, 0x2039,
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0xFFFD, 0x203A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x20AA, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00F7, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7,
    0x05B8, 0x05B9, 0xFFFD, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF, 0x05C0, 0x05C1, 0x05C2, 0x05C3,
    0x05F0, 0x05F1, 0x05F2, 0x05F3, 0x05F4, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, 0x05D8, 0x05D9, 0x05DA, 0x05DB,
    0x05DC, 0x05DD, 0x05DE, 0x05DF, 0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
    0x05E8, 0x05E9, 0x05EA, 0xFFFD, 0xFFFD, 0x200E, 0x200F, 0xFFFD,
};
// Windows-1252 differs from ISO-8859-1 only below 0xA0.
constexpr std::array<char16_t, 32> WINDOWS_1252_BELOW_A0{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The letters alef to tav, at the same bytes in both Hebrew code pages.
bool hebrew_letter(unsigned char byte)
{
    return byte >= 0xE0 && byte <= 0xFA;
}

bool latin_letter(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Hebrew words are runs of letters above 0x7F, apart from the Latin letters around them; the
// accented letters of Western languages sit among Latin ones ("Müller", "été").
bool reads_as_hebrew(QByteArrayView bytes)
{
    qsizetype hebrew_pairs = 0, accents_among_latin = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (byte < 0x80)
            continue;
        const auto before = static_cast<unsigned char>(i > 0 ? bytes.at(i - 1) : 0);
        const auto after = static_cast<unsigned char>(i + 1 < bytes.size() ? bytes.at(i + 1) : 0);
        if (hebrew_letter(byte) && hebrew_letter(after))
            ++hebrew_pairs;
        if (latin_letter(before) || latin_letter(after))
            ++accents_among_latin;
    }
    return hebrew_pairs > accents_among_latin;
}

// UTF-16 without a byte-order mark: most characters of a subtitle file (digits, the timings'
// punctuation, spaces) have a zero high byte.
std::optional<SubtitleEncoding> utf16_by_its_zeros(QByteArrayView bytes)
{
    const qsizetype looked_at = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    qsizetype zeros_first = 0, zeros_second = 0;
    for (qsizetype i = 0; i < looked_at; i += 2) {
        zeros_first += bytes.at(i) == 0;
        zeros_second += bytes.at(i + 1) == 0;
    }
    const qsizetype pairs = looked_at / 2;
    if (pairs == 0)
        return std::nullopt;
    if (zeros_second * 4 > pairs && zeros_second > 2 * zeros_first)
        return SubtitleEncoding::Utf16LittleEndian;
    if (zeros_first * 4 > pairs && zeros_first > 2 * zeros_second)
        return SubtitleEncoding::Utf16BigEndian;
    return std::nullopt;
}

bool valid_utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString decode_single_byte(QByteArrayView bytes, SubtitleEncoding encoding)
{
    QString text;
    text.reserve(bytes.size());
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x80)
            text += QLatin1Char(character);
        else if (encoding == SubtitleEncoding::Windows1252)
            text += byte < 0xA0 ? QChar(WINDOWS_1252_BELOW_A0.at(byte - 0x80))
                                : QChar(QLatin1Char(character));
        else if (encoding == SubtitleEncoding::Iso8859_8 && byte == 0xA4)
            text += QChar(0x00A4); // the currency sign, where Windows put the shekel
        else if (encoding == SubtitleEncoding::Iso8859_8 && byte == 0xDF)
            text += QChar(0x2017); // a double low line
        else
            text += QChar(WINDOWS_1255.at(byte - 0x80));
    }
    return text;
}

const QStringList HEBREW_PARTS{u"he"_s, u"heb"_s, u"hebrew"_s};
const QStringList SUBTITLE_EXTENSIONS{u"srt"_s, u"ass"_s, u"ssa"_s};
const QStringList TEXT_SUBTITLE_CODECS{u"subrip"_s,
                                       u"srt"_s,
                                       u"ass"_s,
                                       u"ssa"_s,
                                       u"mov_text"_s,
                                       u"webvtt"_s,
                                       u"text"_s};
const QStringList HEBREW_TAGS{u"heb"_s, u"he"_s, u"hebrew"_s, u"iw"_s};

// Far more than a film's subtitles take; what is larger is something else.
constexpr qint64 LARGEST_SUBTITLE_FILE = 16 * 1024 * 1024;

// Whether the text holds at least one cue that the converter can read: a timing line of SubRip,
// an event line of SubStation Alpha.
bool holds_subtitles(const QString &text, const QString &extension)
{
    if (text.contains(QChar(0)))
        return false;
    if (extension == u"srt")
        return text.contains(u"-->");
    return text.contains(u"[Events]", Qt::CaseInsensitive)
           && text.contains(u"Dialogue:", Qt::CaseInsensitive);
}

} // namespace

SubtitleEncoding detect_subtitle_encoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return SubtitleEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return SubtitleEncoding::Utf16LittleEndian;
    if (bytes.startsWith("\xFE\xFF"))
        return SubtitleEncoding::Utf16BigEndian;
    if (const auto utf16 = utf16_by_its_zeros(bytes))
        return *utf16;
    if (valid_utf8(bytes))
        return SubtitleEncoding::Utf8;
    if (!reads_as_hebrew(bytes))
        return SubtitleEncoding::Windows1252;
    // ISO-8859-8 leaves unused what Windows-1255 gives its punctuation and vowel points.
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte >= 0x80 && byte <= 0x9F) || (byte >= 0xC0 && byte <= 0xDE))
            return SubtitleEncoding::Windows1255;
    }
    return SubtitleEncoding::Iso8859_8;
}

QString decode_subtitles(QByteArrayView bytes, SubtitleEncoding encoding)
{
    switch (encoding) {
    case SubtitleEncoding::Utf8:
        return QStringDecoder(QStringConverter::Utf8).decode(bytes);
    case SubtitleEncoding::Utf16LittleEndian:
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    case SubtitleEncoding::Utf16BigEndian:
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    case SubtitleEncoding::Windows1255:
    case SubtitleEncoding::Iso8859_8:
    case SubtitleEncoding::Windows1252:
        break;
    }
    return decode_single_byte(bytes, encoding);
}

QString sidecar_subtitles_among(const QString &video_name, const QStringList &names_in_folder)
{
    const QString stem = QFileInfo(video_name).completeBaseName() + u'.';
    QString chosen;
    int chosen_rank = 0;
    for (const QString &name : names_in_folder) {
        if (!name.startsWith(stem, Qt::CaseInsensitive) || name.size() <= stem.size())
            continue;
        const QStringList parts = name.mid(stem.size()).toLower().split(u'.');
        if (parts.size() > 2 || !SUBTITLE_EXTENSIONS.contains(parts.last()))
            continue;
        // Hebrew first, then no language; within each, SubRip before SubStation Alpha.
        const int language_rank = parts.size() == 1                      ? 2
                                  : HEBREW_PARTS.contains(parts.first()) ? 4
                                                                         : 0;
        if (language_rank == 0)
            continue;
        const int rank = language_rank + (SUBTITLE_EXTENSIONS.indexOf(parts.last()) == 0 ? 1 : 0);
        if (rank > chosen_rank || (rank == chosen_rank && name < chosen)) {
            chosen = name;
            chosen_rank = rank;
        }
    }
    return chosen;
}

QString SidecarFinder::subtitles_for(const QString &video_path)
{
    const QFileInfo video(video_path);
    const QString folder_path = video.absolutePath();
    const QDateTime modified = QFileInfo(folder_path).lastModified();
    auto folder = folders_.find(folder_path);
    if (folder == folders_.end() || folder->modified != modified) {
        Folder read{modified, {}};
        QDirIterator entries(folder_path, QDir::Files | QDir::Hidden | QDir::System);
        while (entries.hasNext()) {
            const QString name = entries.nextFileInfo().fileName();
            QStringList parts = name.toLower().split(u'.');
            if (parts.size() < 2 || !SUBTITLE_EXTENSIONS.contains(parts.takeLast()))
                continue;
            // "film.heb.srt" goes with "film.heb.mkv" or, in Hebrew, with "film.mkv".
            read.by_video_name.insert(parts.join(u'.'), name);
            if (parts.size() >= 2 && HEBREW_PARTS.contains(parts.takeLast()))
                read.by_video_name.insert(parts.join(u'.'), name);
        }
        folder = folders_.insert(folder_path, std::move(read));
    }
    const QString chosen = sidecar_subtitles_among(video.fileName(),
                                                   folder->by_video_name.values(
                                                       video.completeBaseName().toLower()));
    return chosen.isEmpty() ? QString() : folder_path + u'/' + chosen;
}

std::optional<int> chosen_subtitle_track(const QList<SubtitleTrack> &tracks)
{
    std::optional<int> by_default;
    for (int index = 0; index < tracks.size(); ++index) {
        const SubtitleTrack &track = tracks.at(index);
        if (!TEXT_SUBTITLE_CODECS.contains(track.codec))
            continue;
        if (HEBREW_TAGS.contains(track.language.toLower()))
            return index;
        if (track.is_default && !by_default)
            by_default = index;
    }
    return by_default;
}

SubtitleCopy::SubtitleCopy(const QString &subtitle_file)
{
    const auto leave_out = [&](SubtitleProblem why, const QString &detail) {
        problem_ = SubtitlesLeftOut{why, QFileInfo(subtitle_file).fileName(), detail};
        qCWarning(lcConversion) << subtitle_file << "left out:"
                                << (why == SubtitleProblem::NotSubtitles ? "it holds no subtitles"
                                                                         : "cannot read or copy it")
                                << detail;
    };
    QFile file(subtitle_file);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(LARGEST_SUBTITLE_FILE + 1);
    if (file.error() != QFileDevice::NoError) {
        leave_out(SubtitleProblem::Unreadable, file.errorString());
        return;
    }
    const QString extension = QFileInfo(subtitle_file).suffix().toLower();
    const QString text = decode_subtitles(bytes, detect_subtitle_encoding(bytes));
    if (bytes.size() > LARGEST_SUBTITLE_FILE || !holds_subtitles(text, extension)) {
        leave_out(SubtitleProblem::NotSubtitles, {});
        return;
    }
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/tavrin-XXXXXX."_s
                                                 + extension);
    if (!copy->open() || copy->write(text.toUtf8()) < 0 || !copy->flush()) {
        leave_out(SubtitleProblem::Unreadable, copy->errorString());
        return;
    }
    copy->close();
    copy_ = std::move(copy);
}

QString SubtitleCopy::path() const
{
    return copy_ ? copy_->fileName() : QString();
}

QString filter_option_value(const QString &value)
{
    const auto escaped = [](const QString &text, QStringView special) {
        QString result;
        result.reserve(text.size() * 2);
        for (const QChar character : text) {
            if (special.contains(character))
                result += u'\\';
            result += character;
        }
        return result;
    };
    return escaped(escaped(value, u"\\':"), u"\\'[],;");
}
