#include "conversion/subtitles.h"

#include "conversion/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <compare>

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

bool ascii_letter(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Bytes that part words in every code page weighed here: ASCII's other characters, the no-break
// space, guillemets, and the punctuation that all of Windows' code pages keep at 0x80 to 0x9F
// (quotes, dashes, the ellipsis). What is left of 0x80 to 0x9F is letters in Western and Cyrillic
// code pages, or unused.
bool parts_words(unsigned char byte)
{
    if (byte < 0x80)
        return !ascii_letter(byte);
    if (byte <= 0x9F) {
        static constexpr QByteArrayView WORD_BYTES("\x81\x83\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D"
                                                   "\x9E\x9F");
        return !WORD_BYTES.contains(char(byte));
    }
    return byte == 0xA0 || byte == 0xAB || byte == 0xBB;
}

// Signs a word may begin or end with in any of the code pages ("¿Qué", "5₪"); inside a word they
// are letters of another code page (Polish "ł" is Windows-1252's "³").
bool sign(unsigned char byte)
{
    return byte >= 0xA1 && byte <= 0xBF;
}

// The letters of Western European languages in Windows-1252. Left out are the Icelandic ones and
// "Š" and "Ž": what Western languages do not write, Turkish and Central European ones write often
// at those bytes, in letters of their own that the code page would draw wrong.
bool western_letter(unsigned char byte)
{
    static constexpr QByteArrayView NOT_WESTERN("\xD0\xD7\xDD\xDE\xF0\xF7\xFD\xFE");
    static constexpr QByteArrayView BELOW_C0("\x8C\x9C\x9F");
    return byte >= 0xC0 ? !NOT_WESTERN.contains(char(byte)) : BELOW_C0.contains(char(byte));
}

// Whether a word of bytes above 0x7F reads as Hebrew in its code pages. Hebrew has no capitals: a
// word starts with a letter, and vowel points (0xC0 to 0xD2) come only after a letter, a few to
// it at most, the shin's and sin's dots only on that letter. The five letters with a final form
// take it at a word's end, and only there. Bytes that Hebrew leaves unused (0xCA, 0xD9 to 0xDF,
// 0xFB, 0xFC, 0xFF) are letters of other code pages: Russian capitals at a word's start, its "ы",
// "ь" and "я", Greek capitals and accented vowels, most Arabic letters; and Russian's "о", "н" and
// "к" sit where Hebrew's mem, final mem and final kaf do.
bool hebrew_word(QByteArrayView word)
{
    constexpr int MOST_POINTS_ON_A_LETTER = 4;
    // Kaf, mem, nun, pe and tsadi, each right after its final form.
    static constexpr QByteArrayView FINAL_FORMS("\xEA\xED\xEF\xF3\xF5");
    static constexpr QByteArrayView NOT_FINAL_FORMS("\xEB\xEE\xF0\xF4\xF6");
    int points_in_a_row = 0;
    bool letters = false;
    unsigned char last_letter = 0; // since the last punctuation mark
    for (const char character : word) {
        const auto byte = static_cast<unsigned char>(character);
        if (hebrew_letter(byte)) {
            if (FINAL_FORMS.contains(char(last_letter)))
                return false;
            letters = true;
            last_letter = byte;
            points_in_a_row = 0;
        } else if (byte == 0xFD || byte == 0xFE) {
            // The marks of left-to-right and right-to-left, which editors put anywhere.
        } else if (last_letter == 0) {
            return false;
        } else if (byte >= 0xC0 && byte <= 0xD2 && byte != 0xCA && byte != 0xCE) {
            if (++points_in_a_row > MOST_POINTS_ON_A_LETTER)
                return false;
            if ((byte == 0xD1 || byte == 0xD2) && last_letter != 0xF9)
                return false;
        } else if (byte == 0xCE || (byte >= 0xD3 && byte <= 0xD8)) {
            // The maqaf, sof pasuq, Yiddish's double letters, geresh and gershayim, after which
            // comes a word of its own or an abbreviation's last letter.
            last_letter = 0;
        } else {
            return false;
        }
    }
    return letters && !NOT_FINAL_FORMS.contains(char(last_letter));
}

enum class SingleByteScript {
    None,    // no word to tell by: no letters above 0x7F, or only words of one
    Hebrew,  // in Windows-1255 or ISO-8859-8
    Western, // Western European languages in Windows-1252
    Other,   // letters of another code page
};

// Which letters a single-byte text is written in, told by its words that have letters above 0x7F.
// Hebrew words are of those letters alone; the accented letters of Western languages sit among
// ASCII ones ("Müller", "été"). A word of one such byte tells nothing: French "à" is Russian "а".
SingleByteScript single_byte_script(QByteArrayView bytes)
{
    // Other letters may be a tenth of the Hebrew or Western words, such as a name in French amid
    // Hebrew; Russian, Greek and Arabic texts have far more that no Hebrew word is shaped like.
    constexpr qsizetype TOLERATED_SHARE = 10;
    qsizetype hebrew = 0, western = 0, other = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        // SubStation Alpha's "\N" and other codes are not part of the word they touch.
        if (bytes.at(at) == '\\') {
            at += 2;
            continue;
        }
        if (parts_words(static_cast<unsigned char>(bytes.at(at)))) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < bytes.size() && bytes.at(end) != '\\'
               && !parts_words(static_cast<unsigned char>(bytes.at(end))))
            ++end;
        QByteArrayView word = bytes.sliced(at, end - at);
        at = end;
        while (!word.isEmpty() && sign(static_cast<unsigned char>(word.front())))
            word = word.sliced(1);
        while (!word.isEmpty() && sign(static_cast<unsigned char>(word.back())))
            word.chop(1);
        const auto is_ascii_letter = [](char byte) {
            return ascii_letter(static_cast<unsigned char>(byte));
        };
        const auto above_7f = [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; };
        if (std::any_of(word.begin(), word.end(), is_ascii_letter)) {
            if (std::none_of(word.begin(), word.end(), above_7f))
                continue;
            const bool western_word = std::all_of(word.begin(), word.end(), [](char byte) {
                const auto unsigned_byte = static_cast<unsigned char>(byte);
                return ascii_letter(unsigned_byte) || western_letter(unsigned_byte);
            });
            ++(western_word ? western : other);
        } else if (word.size() > 1) {
            ++(hebrew_word(word) ? hebrew : other);
        }
    }
    if (hebrew == 0 && western == 0 && other == 0)
        return SingleByteScript::None;
    if (hebrew > western && other * TOLERATED_SHARE <= hebrew)
        return SingleByteScript::Hebrew;
    if (western > 0 && (hebrew + other) * TOLERATED_SHARE <= western)
        return SingleByteScript::Western;
    return SingleByteScript::Other;
}

// Windows-1255 rather than ISO-8859-8, which it extends: a byte of punctuation or a vowel point
// that ISO-8859-8 leaves unused, or the shekel sign, which ISO-8859-8 has as the currency sign
// "¤" that no Hebrew text uses.
bool windows_hebrew(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return (byte >= 0x80 && byte <= 0x9F) || byte == 0xA1 || byte == 0xA4 || byte == 0xBF
               || (byte >= 0xC0 && byte <= 0xDE);
    });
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

// The length of the UTF-8 character that starts at `at`, or 0 where none does: a byte that starts
// none, a character cut short, written longer than it needs, a surrogate or beyond U+10FFFF.
qsizetype utf8_character_length(QByteArrayView bytes, qsizetype at)
{
    const auto first = static_cast<unsigned char>(bytes.at(at));
    if (first < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char lowest_second = 0x80, highest_second = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        lowest_second = first == 0xE0 ? 0xA0 : 0x80;
        highest_second = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        lowest_second = first == 0xF0 ? 0x90 : 0x80;
        highest_second = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    const auto second = static_cast<unsigned char>(bytes.at(at + 1));
    if (second < lowest_second || second > highest_second)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes.at(at + i)) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

struct Utf8Reading
{
    qsizetype characters_above_7f = 0;
    qsizetype stray_bytes = 0;
    QByteArray stray_runs; // parted by spaces
};

Utf8Reading read_as_utf8(QByteArrayView bytes)
{
    Utf8Reading reading;
    bool in_stray_run = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = utf8_character_length(bytes, at);
        if (length == 0) {
            if (!in_stray_run && reading.stray_bytes > 0)
                reading.stray_runs += ' ';
            reading.stray_runs += bytes.at(at);
            ++reading.stray_bytes;
            in_stray_run = true;
            ++at;
            continue;
        }
        in_stray_run = false;
        reading.characters_above_7f += length > 1;
        at += length;
    }
    return reading;
}

QChar single_byte_character(unsigned char byte, SubtitleEncoding encoding)
{
    if (byte < 0x80)
        return QLatin1Char(char(byte));
    if (encoding == SubtitleEncoding::Windows1252)
        return QChar(byte < 0xA0 ? WINDOWS_1252_BELOW_A0.at(byte - 0x80) : char16_t(byte));
    if (encoding == SubtitleEncoding::Iso8859_8 && byte == 0xA4)
        return QChar(0x00A4); // the currency sign, where Windows put the shekel
    if (encoding == SubtitleEncoding::Iso8859_8 && byte == 0xDF)
        return QChar(0x2017); // a double low line
    return QChar(WINDOWS_1255.at(byte - 0x80));
}

QString decode_single_byte(QByteArrayView bytes, SubtitleEncoding encoding)
{
    QString text;
    text.reserve(bytes.size());
    for (const char character : bytes)
        text += single_byte_character(static_cast<unsigned char>(character), encoding);
    return text;
}

bool holds_hebrew_letters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar character) {
        return character.unicode() >= 0x05D0 && character.unicode() <= 0x05EA;
    });
}

// UTF-8 text with its stray bytes read in the code page an editor on Windows wrote them in.
QString decode_utf8(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const QByteArray stray_runs = read_as_utf8(bytes).stray_runs;
    if (stray_runs.isEmpty())
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    struct Stray
    {
        qsizetype at; // in the text
        unsigned char byte;
    };
    QList<Stray> strays;
    qsizetype run_start = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = utf8_character_length(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.sliced(run_start, at - run_start));
        strays << Stray{text.size(), static_cast<unsigned char>(bytes.at(at))};
        text += QChar::ReplacementCharacter;
        run_start = ++at;
    }
    text += QString::fromUtf8(bytes.sliced(run_start));
    const SingleByteScript script = single_byte_script(stray_runs);
    const bool hebrew = script == SingleByteScript::Hebrew
                        || (script != SingleByteScript::Western && holds_hebrew_letters(text));
    const SubtitleEncoding encoding = hebrew ? SubtitleEncoding::Windows1255
                                             : SubtitleEncoding::Windows1252;
    for (const Stray &stray : std::as_const(strays))
        text[stray.at] = single_byte_character(stray.byte, encoding);
    return text;
}

// The last is "Hebrew" in Hebrew.
const QStringList HEBREW_LANGUAGES{u"he"_s,
                                   u"heb"_s,
                                   u"hebrew"_s,
                                   u"iw"_s,
                                   u"\u05E2\u05D1\u05E8\u05D9\u05EA"_s};
// In the order they are chosen in.
const QStringList SUBTITLE_EXTENSIONS{u"srt"_s, u"vtt"_s, u"ass"_s, u"ssa"_s};
const QStringList SUBTITLE_FOLDERS{u"subs"_s, u"subtitles"_s};
const QString FORCED = u"forced"_s;
const QStringList FOR_THE_HARD_OF_HEARING{u"sdh"_s, u"hi"_s, u"cc"_s};

bool subtitle_folder(const QString &name)
{
    return SUBTITLE_FOLDERS.contains(name.toLower());
}

// The names, in small letters, of the videos a subtitle file's name may go with: "film.he.srt"
// goes with "film.he.mkv" and, in Hebrew, with "film.mkv". Which of them it does go with is for
// sidecar_subtitles_among to tell.
QStringList videos_it_may_go_with(const QString &subtitle_name)
{
    QStringList parts = subtitle_name.toLower().split(u'.');
    if (parts.size() < 2 || !SUBTITLE_EXTENSIONS.contains(parts.takeLast()))
        return {};
    QStringList names;
    int language_parts = 0;
    while (!parts.isEmpty() && language_parts <= 1) {
        names << parts.join(u'.');
        const QString last = parts.takeLast();
        language_parts += last != FORCED && !FOR_THE_HARD_OF_HEARING.contains(last);
    }
    return names;
}

const QStringList TEXT_SUBTITLE_CODECS{u"subrip"_s,
                                       u"srt"_s,
                                       u"ass"_s,
                                       u"ssa"_s,
                                       u"mov_text"_s,
                                       u"webvtt"_s,
                                       u"text"_s};
const QStringList HEBREW_TAGS{u"heb"_s, u"he"_s, u"hebrew"_s, u"iw"_s};

// Where a subtitle file stands among others for a video, the least first (see
// sidecar_subtitles_among).
struct SidecarRank
{
    bool without_language = false;
    bool forced = false;
    bool for_the_hard_of_hearing = false;
    bool in_subtitle_folder = false;
    qsizetype format = 0;

    auto operator<=>(const SidecarRank &) const = default;
};

bool hebrew_language(const QString &part)
{
    const qsizetype region = part.indexOf(u'-');
    return HEBREW_LANGUAGES.contains(region < 0 ? part : part.first(region))
           && region != part.size() - 1;
}

// How the subtitle file at `path`, relative to the video's folder, ranks for the video whose name
// without its extension is `video_stem`; none when it does not go with it.
std::optional<SidecarRank> sidecar_rank(const QString &video_stem, const QString &path)
{
    const qsizetype slash = path.indexOf(u'/');
    const QString name = path.sliced(slash + 1);
    if (name.contains(u'/') || (slash >= 0 && !subtitle_folder(path.first(slash))))
        return std::nullopt;
    if (name.size() <= video_stem.size() + 1 || !name.startsWith(video_stem, Qt::CaseInsensitive)
        || name.at(video_stem.size()) != u'.')
        return std::nullopt;
    QStringList parts = name.sliced(video_stem.size() + 1).toLower().split(u'.');
    SidecarRank rank;
    rank.in_subtitle_folder = slash >= 0;
    rank.format = SUBTITLE_EXTENSIONS.indexOf(parts.takeLast());
    if (rank.format < 0)
        return std::nullopt;
    QStringList languages;
    for (const QString &part : std::as_const(parts)) {
        if (part == FORCED)
            rank.forced = true;
        else if (FOR_THE_HARD_OF_HEARING.contains(part))
            rank.for_the_hard_of_hearing = true;
        else
            languages << part;
    }
    // "hi" is also Hindi's code: it marks subtitles for the hard of hearing only beside a
    // language part.
    if (languages.isEmpty() && parts.contains(u"hi"_s))
        return std::nullopt;
    if (languages.size() > 1 || (languages.size() == 1 && !hebrew_language(languages.first())))
        return std::nullopt;
    rank.without_language = languages.isEmpty();
    return rank;
}

} // namespace

std::optional<SubtitleEncoding> detect_subtitle_encoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return SubtitleEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return SubtitleEncoding::Utf16LittleEndian;
    if (bytes.startsWith("\xFE\xFF"))
        return SubtitleEncoding::Utf16BigEndian;
    if (const auto utf16 = utf16_by_its_zeros(bytes))
        return *utf16;
    // Text in a single-byte code page has next to no valid UTF-8 characters above 0x7F, each of
    // them a rare letter followed by one or two signs; UTF-8 that an editor left some bytes of a
    // code page in has more of them than of those bytes.
    const Utf8Reading utf8 = read_as_utf8(bytes);
    if (utf8.stray_bytes == 0
        || (utf8.characters_above_7f > 0 && utf8.stray_bytes <= utf8.characters_above_7f))
        return SubtitleEncoding::Utf8;
    switch (single_byte_script(bytes)) {
    case SingleByteScript::None:
        // No letters above 0x7F: the punctuation Windows puts there is the same in its Hebrew
        // and its Western code page.
    case SingleByteScript::Western:
        return SubtitleEncoding::Windows1252;
    case SingleByteScript::Hebrew:
        return windows_hebrew(bytes) ? SubtitleEncoding::Windows1255 : SubtitleEncoding::Iso8859_8;
    case SingleByteScript::Other:
        break;
    }
    return std::nullopt;
}

QString decode_subtitles(QByteArrayView bytes, SubtitleEncoding encoding)
{
    switch (encoding) {
    case SubtitleEncoding::Utf8:
        return decode_utf8(bytes);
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
    const QString video_stem = QFileInfo(video_name).completeBaseName();
    QString chosen;
    std::optional<SidecarRank> chosen_rank;
    for (const QString &name : names_in_folder) {
        const std::optional<SidecarRank> rank = sidecar_rank(video_stem, name);
        if (rank
            && (!chosen_rank || *rank < *chosen_rank || (*rank == *chosen_rank && name < chosen))) {
            chosen = name;
            chosen_rank = rank;
        }
    }
    return chosen;
}

const SidecarFinder::Folder &SidecarFinder::folder(const QString &path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    const auto known = folders_.constFind(path);
    if (known != folders_.cend() && known->modified == modified)
        return *known;
    Folder read{modified, {}, {}};
    // Without QDir::System no pipe, socket or device is listed, but a link to one is: isFile()
    // looks at what a link leads to.
    QDirIterator entries(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString name = entry.fileName();
        if (entry.isDir()) {
            if (subtitle_folder(name))
                read.subtitle_folders << name;
            continue;
        }
        if (!entry.isFile())
            continue;
        for (const QString &video_name : videos_it_may_go_with(name))
            read.by_video_name.insert(video_name, name);
    }
    return *folders_.insert(path, std::move(read));
}

QString SidecarFinder::subtitles_for(const QString &video_path)
{
    const QFileInfo video(video_path);
    const QString folder_path = video.absolutePath();
    const QString video_name = video.completeBaseName().toLower();
    const Folder &beside = folder(folder_path);
    QStringList candidates = beside.by_video_name.values(video_name);
    // A copy: reading the folders within adds to folders_, which may move what `beside` refers to.
    const QStringList subtitle_folders = beside.subtitle_folders;
    for (const QString &folder_name : subtitle_folders) {
        for (const QString &name :
             folder(folder_path + u'/' + folder_name).by_video_name.values(video_name))
            candidates << folder_name + u'/' + name;
    }
    const QString chosen = sidecar_subtitles_among(video.fileName(), candidates);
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
