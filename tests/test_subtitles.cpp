/*
 * Checks what a converter does with subtitles: telling and decoding the encoding of a text file,
 * picking the file that belongs to a video, picking a track inside the video, reading the tracks
 * from FFmpeg's printed description, and escaping a path for a filter option. A function ending in
 * _data fills a table of named rows, and the test of the same name runs once per row, fetching the
 * columns by name. The sidecar tests build real files in temporary folders, since what they check
 * depends on file kinds and on the times at which folders changed. The two tests of changed
 * folders have no table: they are single sequences in which the order of writing, setting times
 * and asking matters.
 */
#include "conversion/source_rates.h"
#include "conversion/subtitles.h"
#include "test_files.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// Qt Test keeps column values by their meta-type, so types outside Qt's own are declared here
// before a table uses them. The macro specialises a global template, so it has to stay outside the
// anonymous namespace.
Q_DECLARE_METATYPE(std::optional<SubtitleEncoding>)
Q_DECLARE_METATYPE(QList<SubtitleTrack>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(SubtitlesLeftOut)

namespace {

// Written as UTF-8 in the source, which QString assumes of a plain literal. The CRLF line ends are
// part of the comparison: decoding must keep them. The dash is U+2013, not a hyphen, and so is not
// ASCII.
const QString HEBREW_CUE = "1\r\n00:00:01,000 --> 00:00:02,500\r\nשלום – עולם, מה נשמע?\r\n\r\n";
// The same cue in the Windows Hebrew code page: the dash is one of the bytes ISO-8859-8 leaves
// unused.
const QByteArray HEBREW_CUE_1255 = "1\r\n00:00:01,000 --> 00:00:02,500\r\n"
                                   "\xF9\xEC\xE5\xED \x96 \xF2\xE5\xEC\xED, \xEE\xE4 "
                                   "\xF0\xF9\xEE\xF2?\r\n\r\n";
// No dash here, only letters, which have the same bytes in Windows-1255 and ISO-8859-8. Nothing in
// the bytes tells the two apart, and the row that uses this expects ISO-8859-8.
const QString HEBREW_PLAIN_CUE = "1\n00:00:01,000 --> 00:00:02,500\nשלום עולם\n";
const QByteArray HEBREW_PLAIN_CUE_8859_8 = "1\n00:00:01,000 --> 00:00:02,500\n"
                                           "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED\n";
// The accented letters and the dash are the only characters outside ASCII; the apostrophe is the
// plain one.
const QString WESTERN_CUE = "1\n00:00:01,000 --> 00:00:02,500\nDéjà vu – Müller à l'été\n";
const QByteArray WESTERN_CUE_1252 = "1\n00:00:01,000 --> 00:00:02,500\n"
                                    "D\xE9j\xE0 vu \x96 M\xFCller \xE0 l'\xE9t\xE9\n";

// SubRip cues of the lines given, one to a cue, in whatever encoding the lines are in.
template<typename Text>
Text cues(const QList<Text> &lines)
{
    // Works for QString and QByteArray alike, as both have number() and +=. The first line gives
    // "1", then "00:00:01,000 --> 00:00:02,000", then the line and an empty one. The seconds are
    // one digit after a fixed 0, so a list of up to eight lines gives well-formed times. Numbering
    // starts at 1 on each call, also when the result is appended to other cues.
    Text text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += Text::number(i + 1) + "\r\n00:00:0" + Text::number(i + 1) + ",000 --> 00:00:0"
                + Text::number(i + 2) + ",000\r\n" + lines.at(i) + "\r\n\r\n";
    return text;
}

// Hebrew cues with the punctuation that Windows' code pages have above 0x7F.
const QString HEBREW_CUES = cues<QString>({"שלום, מה נשמע?", "רגע… אני לא מבין.", "– בוא נלך."});

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool byte_order_mark)
{
    // A converter writes no byte-order mark by default, so the mark has to be asked for. The
    // QByteArray return type matters: encode() gives an object that still refers to the encoder,
    // and the bytes must be made before the encoder goes out of scope.
    QStringEncoder encoder(encoding,
                           byte_order_mark ? QStringConverter::Flag::WriteBom
                                           : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Shortens the track tables. Codec and language are both strings, so swapping them would still
// compile; the codec comes first.
SubtitleTrack track(const QString &codec, const QString &language, bool is_default = false)
{
    return {codec, language, is_default};
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A table
// is tied to its test by name alone, so renaming one without the other leaves the test without its
// rows.
class TestSubtitles : public QObject
{
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void code_pages_part_at_the_same_byte_data();
    void code_pages_part_at_the_same_byte();
    void sidecar_choice_data();
    void sidecar_choice();
    void sidecar_finder_takes_only_files_data();
    void sidecar_finder_takes_only_files();
    void sidecar_finder_sees_a_changed_folder();
    void sidecar_finder_sees_a_changed_subtitle_folder();
    void track_choice_data();
    void track_choice();
    void tracks_from_the_description_data();
    void tracks_from_the_description();
    void filter_values_data();
    void filter_values();
};

void TestSubtitles::encodings_data()
{
    // Values are streamed into a row in the order in which the columns are added. An empty
    // "encoding" means that detection must give no answer; "text" is then not compared and stays
    // empty.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<SubtitleEncoding>>("encoding");
    QTest::addColumn<QString>("text");
    // A value's type must be exactly that of its column, so a bare enumerator would not fit the
    // optional column and is wrapped first.
    const auto as = [](SubtitleEncoding encoding) { return std::optional(encoding); };
    const std::optional<SubtitleEncoding> not_read;
    QTest::newRow("UTF-8") << HEBREW_CUE.toUtf8() << as(SubtitleEncoding::Utf8) << HEBREW_CUE;
    // The expected text has no U+FEFF at its start: the mark is dropped in decoding, not passed on
    // as a character.
    QTest::newRow("UTF-8 with a byte-order mark")
        << encoded(HEBREW_CUE, QStringConverter::Utf8, true) << as(SubtitleEncoding::Utf8)
        << HEBREW_CUE;
    QTest::newRow("UTF-16, little-endian") << encoded(HEBREW_CUE, QStringConverter::Utf16LE, true)
                                           << as(SubtitleEncoding::Utf16LittleEndian) << HEBREW_CUE;
    QTest::newRow("UTF-16, big-endian") << encoded(HEBREW_CUE, QStringConverter::Utf16BE, true)
                                        << as(SubtitleEncoding::Utf16BigEndian) << HEBREW_CUE;
    // Without a mark the byte order has to come from the text itself. The leading digit 1, for
    // example, is 31 00 in little-endian and 00 31 in big-endian.
    QTest::newRow("UTF-16 without a byte-order mark")
        << encoded(HEBREW_CUE, QStringConverter::Utf16LE, false)
        << as(SubtitleEncoding::Utf16LittleEndian) << HEBREW_CUE;
    QTest::newRow("Windows-1255") << HEBREW_CUE_1255 << as(SubtitleEncoding::Windows1255)
                                  << HEBREW_CUE;
    // The points are bytes such as C0, C8 and D1, which ISO-8859-8 leaves unused, so they alone
    // decide for Windows-1255. E1 C0 CC, for instance, is a bet, its sheva and its dagesh. Texts
    // are compared character by character, so the marks in the expected words must stand in the
    // order of the bytes; an editor that reorders them would break the row.
    QTest::newRow("Windows-1255 with vowel points and no punctuation above 0x7F")
        << cues<QByteArray>(
               {"\xE1\xC0\xCC\xF8\xC5\xE0\xF9\xC4\xD1\xE9\xFA \xE1\xC8\xCC\xF8\xC8\xE0 "
                "\xE0\xC1\xEC\xC9\xE4\xC4\xE9\xED",
                "\xF9\xC8\xD1\xEC\xE5\xC9\xED, \xEE\xC7\xE4 "
                "\xF9\xC0\xCC\xD1\xEC\xE5\xC9\xEE\xC0\xEA\xC8?",
                "\xE0\xC2\xF0\xC4\xE9 \xE1\xC0\xCC\xF1\xC5\xE3\xC6\xF8, "
                "\xFA\xCC\xE5\xC9\xE3\xC8\xE4."})
        << as(SubtitleEncoding::Windows1255)
        << cues<QString>({"בְּרֵאשִׁית בָּרָא אֱלֹהִים", "שָׁלוֹם, מַה שְּׁלוֹמְךָ?", "אֲנִי בְּסֵדֶר, תּוֹדָה."});
    // A4 is the only byte here that is neither ASCII nor a Hebrew letter. It has a meaning in both
    // Hebrew code pages, the shekel sign in one and the general currency sign in the other, and
    // the shekel reading is the one wanted.
    QTest::newRow("Windows-1255 with a price in shekels")
        << cues<QByteArray>({"\xE6\xE4 \xF2\xE5\xEC\xE4 50\xA4.", "\xE9\xF7\xF8 \xEE\xE3\xE9!"})
        << as(SubtitleEncoding::Windows1255) << cues<QString>({"זה עולה 50₪.", "יקר מדי!"});
    QTest::newRow("ISO-8859-8") << HEBREW_PLAIN_CUE_8859_8 << as(SubtitleEncoding::Iso8859_8)
                                << HEBREW_PLAIN_CUE;
    // A line break in this format is a backslash and a Latin N, with no space around it. In the
    // first line a final nun (EF) is followed at once by \N and then a bet (E1), so a Latin letter
    // touching Hebrew ones must not count against Hebrew. The {\an8} tag does the same at the
    // start of a line.
    QTest::newRow("Hebrew SubStation Alpha, its line breaks touching the words")
        << QByteArray(
               "[Events]\n"
               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xEB\xEF\\N\xE1\xE0\xEE\xFA\n"
               "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,"
               "\xEC\xE0\\N\xF2\xEB\xF9\xE9\xE5\n"
               "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,"
               "{\\an8}\xF8\xE2\xF2\\N\xEE\xE4?\n")
        << as(SubtitleEncoding::Iso8859_8)
        << QString("[Events]\n"
                   "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,כן\\Nבאמת\n"
                   "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,לא\\Nעכשיו\n"
                   "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\an8}רגע\\Nמה?\n");
    QTest::newRow("Windows-1252") << WESTERN_CUE_1252 << as(SubtitleEncoding::Windows1252)
                                  << WESTERN_CUE;
    // The literals are split because a hex escape takes every hex digit after it: "\xC7a" would be
    // one escape with the value C7A, too large for a char. The adjacent pieces are joined again
    // after the escapes are read. The same splits recur in the rows below.
    QTest::newRow("French and German in Windows-1252")
        << cues<QByteArray>({"\xC7"
                             "a va? O\xF9 est la gare?",
                             "Je t\x92"
                             "aime \x97 l\x92\xE9t\xE9 \xE0 Paris.",
                             "Gr\xFC\xDF Gott! Wie geht's, Frau M\xFC"
                             "ller?"})
        << as(SubtitleEncoding::Windows1252)
        << cues<QString>({"Ça va? Où est la gare?",
                          "Je t’aime — l’été à Paris.",
                          "Grüß Gott! Wie geht's, Frau Müller?"});
    // BF and A1 stand before words here, as Spanish has them. The Polish row also begins words
    // with BF, where it is a letter, and that text must be refused; a change that accepts one must
    // be tried against the other.
    QTest::newRow("Spanish in Windows-1252, its questions opened upside down")
        << cues<QByteArray>({"\xBF"
                             "D\xF3nde est\xE1s? \xA1Te estuve buscando!",
                             "Perd\xF3n, \xBFqu\xE9 dijiste?",
                             "Ma\xF1"
                             "ana a las ocho, se\xF1or N\xFA\xF1"
                             "ez."})
        << as(SubtitleEncoding::Windows1252)
        << cues<QString>({"¿Dónde estás? ¡Te estuve buscando!",
                          "Perdón, ¿qué dijiste?",
                          "Mañana a las ocho, señor Núñez."});
    // Pure ASCII has the same bytes in UTF-8 and in the Windows code pages, so several answers
    // would decode it correctly. UTF-8 is the one expected.
    QTest::newRow("plain English is UTF-8")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n") << as(SubtitleEncoding::Utf8)
        << QString("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    // The ellipsis at 85 and the apostrophe at 92 are at the same bytes in Windows-1252 and
    // Windows-1255. With no Hebrew letter in the text, the Western page is expected.
    QTest::newRow("English with Windows punctuation")
        << cues<QByteArray>({"Wait\x85 what?", "I don\x92t know."})
        << as(SubtitleEncoding::Windows1252) << cues<QString>({"Wait… what?", "I don’t know."});
    // A Latin word among Hebrew ones must not turn the text into a Western one. There are no cue
    // numbers or times either, so the answer rests on the words alone.
    QTest::newRow("Hebrew with an English name in it")
        << QByteArray("\xF9\xEC\xE5\xED John, \xEE\xE4 \xF0\xF9\xEE\xF2")
        << as(SubtitleEncoding::Iso8859_8) << QString("שלום John, מה נשמע");
    // From here on, bytes that are not valid UTF-8 stand in files that otherwise are. A few of
    // them must not move the whole file to a code page, which would garble the rest, nor may they
    // be lost: the ellipsis, three bytes in UTF-8, is here the single byte 85 and must still be
    // read as an ellipsis.
    QTest::newRow("UTF-8 with a Windows ellipsis in it")
        << HEBREW_CUES.toUtf8().replace("…", "\x85") << as(SubtitleEncoding::Utf8) << HEBREW_CUES;
    // The pasted line holds Hebrew letters as well as a dash, so its bytes have to be read as
    // Windows-1255 while the cues before it are read as UTF-8.
    QTest::newRow("UTF-8 with a line pasted from Windows-1255")
        << HEBREW_CUES.toUtf8() + cues<QByteArray>({"\xF9\xEC\xE5\xED \x96 \xF2\xE5\xEC\xED"})
        << as(SubtitleEncoding::Utf8) << HEBREW_CUES + cues<QString>({"שלום – עולם"});
    QTest::newRow("English UTF-8 with a stray Windows apostrophe")
        << cues<QByteArray>({"It\xE2\x80\x99s late.", "I don\x92t care."})
        << as(SubtitleEncoding::Utf8) << cues<QString>({"It’s late.", "I don’t care."});
    // Small Cyrillic letters begin at E0, where Hebrew's letters are, so much of this could pass
    // for Hebrew. Capitals such as CF, and FB and FC, which Windows-1255 leaves unused, are what
    // set it apart.
    QTest::newRow("Russian in Windows-1251")
        << cues<QByteArray>({"\xCF\xF0\xE8\xE2\xE5\xF2! \xCA\xE0\xEA \xF2\xFB?",
                             "\xDF \xE4\xF3\xEC\xE0\xEB, \xF7\xF2\xEE \xF2\xFB \xF3\xE6\xE5 "
                             "\xF3\xF8\xB8\xEB.",
                             "\xCD\xE5\xF2, \xEC\xFB \xE5\xF9\xB8 \xE7\xE4\xE5\xF1\xFC. "
                             "\xCF\xEE\xE9\xE4\xB8\xEC \xE4\xEE\xEC\xEE\xE9."})
        << not_read << QString();
    // Without capitals, nor "ы", "ь" or "я": Russian's small letters are at Hebrew's, and only
    // where Hebrew writes its final letters do these words differ from Hebrew ones.
    QTest::newRow("Russian in Windows-1251, cues going on in small letters")
        << cues<QByteArray>({"...\xE8 \xEF\xEE\xF2\xEE\xEC \xEE\xED \xF3\xF8\xB8\xEB "
                             "\xE4\xEE\xEC\xEE\xE9.",
                             "- \xE4\xE0, \xEA\xEE\xED\xE5\xF7\xED\xEE.",
                             "- \xE0 \xE3\xE4\xE5 \xEC\xE0\xEC\xE0?",
                             "\xED\xEE \xFD\xF2\xEE \xED\xE5 \xF2\xE0\xEA "
                             "\xEF\xF0\xEE\xF1\xF2\xEE."})
        << not_read << QString();
    // Only its capitals tell these from Hebrew: Hebrew has none, and no word of it starts with a
    // vowel point, which is where the capitals are.
    QTest::newRow("Russian in Windows-1251, short cues")
        << cues<QByteArray>({"\xC4\xE0, \xEC\xE0\xEC\xE0.",
                             "\xC3\xE4\xE5 \xEE\xED?",
                             "\xCE\xED \xE4\xEE\xEC\xE0.",
                             "\xC0 \xE3\xE4\xE5 \xE2\xEE\xE4\xE0?"})
        << not_read << QString();
    // Greek's small letters share bytes with Hebrew's too. Accented vowels, here DC, DD and DF,
    // fall on bytes that Windows-1255 leaves unused, and words such as the first one open with a
    // capital.
    QTest::newRow("Greek in Windows-1253")
        << cues<QByteArray>({"\xC3\xE5\xE9\xE1 \xF3\xEF\xF5! \xD4\xE9 \xEA\xDC\xED\xE5\xE9\xF2;",
                             "\xC4\xE5\xED \xEE\xDD\xF1\xF9 \xF4\xE9 \xED\xE1 \xF0\xF9.",
                             "\xD0\xDC\xEC\xE5 \xF3\xF0\xDF\xF4\xE9, \xE5\xDF\xED\xE1\xE9 "
                             "\xE1\xF1\xE3\xDC."})
        << not_read << QString();
    // The Arabic question mark is BF and the Arabic comma A1, the bytes of the Spanish opening
    // marks. Here they come at the end of words, there at the start.
    QTest::newRow("Arabic in Windows-1256")
        << cues<QByteArray>({"\xE3\xD1\xCD\xC8\xC7! \xDF\xED\xDD \xCD\xC7\xE1\xDF\xBF",
                             "\xE1\xC7 \xC3\xDA\xD1\xDD \xE3\xC7\xD0\xC7 \xC3\xDE\xE6\xE1.",
                             "\xE5\xED\xC7 \xC8\xE4\xC7 \xC5\xE1\xEC \xC7\xE1\xC8\xED\xCA\xA1 "
                             "\xC7\xE1\xE6\xDE\xCA \xE3\xCA\xC3\xCE\xD1."})
        << not_read << QString();
    // Mostly ASCII letters, so it looks Western. Read as Windows-1252, though, B3 would be a
    // raised three and the first word "By³o".
    QTest::newRow("Polish in Windows-1250")
        << cues<QByteArray>({"By\xB3o mi bardzo mi\xB3o.",
                             "Dzi\xEAkuj\xEA, \xBF"
                             "e przysz\xB3"
                             "a\x9C.",
                             "Cz\xB3owiek musi \xBFy\xE6 dalej."})
        << not_read << QString();
    // Windows-1254 differs from Windows-1252 in only a few letters, among them FD and FE. Read as
    // Western, the first word would come out as "Teþekkür", with every other letter right, so a
    // near miss has to be refused as well.
    QTest::newRow("Turkish in Windows-1254")
        << cues<QByteArray>({"Te\xFE"
                             "ekk\xFCr ederim. Nas\xFDls\xFDn?",
                             "G\xF6r\xFC\xFE\xFCr\xFCz, yar\xFDn ak\xFE"
                             "am.",
                             "Bu \xE7ok g\xFCzel bir \xFE"
                             "ark\xFD."})
        << not_read << QString();
}

// Whatever the encoding, the text read is the text written, and the user chooses nothing; text in
// a code page that is not read is never drawn as Hebrew or Western letters.
void TestSubtitles::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<SubtitleEncoding>, encoding);
    QFETCH(QString, text);
    QCOMPARE(detect_subtitle_encoding(bytes), encoding);
    // A failed QCOMPARE leaves the function, so at this point the expected encoding is also the
    // detected one, and decoding it tests the pair as they are used together. Rows that must be
    // refused have nothing to decode.
    if (encoding)
        QCOMPARE(decode_subtitles(bytes, *encoding), text);
}

void TestSubtitles::code_pages_part_at_the_same_byte_data()
{
    // The encoding is given by the row, not detected, so this column is not an optional. The first
    // two rows have the same bytes and differ only in the encoding asked for.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SubtitleEncoding>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("the shekel sign of Windows-1255")
        << QByteArray("50\xA4") << SubtitleEncoding::Windows1255 << "50₪";
    QTest::newRow("the currency sign of ISO-8859-8")
        << QByteArray("50\xA4") << SubtitleEncoding::Iso8859_8 << "50¤";
    // DF is unused in Windows-1255, so a decoder that took ISO-8859-8 for that page could not give
    // this character.
    QTest::newRow("the double low line of ISO-8859-8")
        << QByteArray("a\xDF") << SubtitleEncoding::Iso8859_8 << "a‗";
}

// ISO-8859-8 is not read as the Windows code page it is a part of where the two differ.
void TestSubtitles::code_pages_part_at_the_same_byte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(SubtitleEncoding, encoding);
    QFETCH(QString, text);
    QCOMPARE(decode_subtitles(bytes, encoding), text);
}

void TestSubtitles::sidecar_choice_data()
{
    // An entry of "folder" ending in a slash is a folder to be made; one with a slash inside is a
    // file in a subfolder. "chosen" is written as the entry is, and is empty when nothing may be
    // taken.
    QTest::addColumn<QString>("video");
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("same name") << "Film.2019.mkv" << QStringList{"Film.2019.mkv", "Film.2019.srt"}
                               << "Film.2019.srt";
    QTest::newRow("Hebrew before no language")
        << "Film.2019.mkv" << QStringList{"Film.2019.srt", "Film.2019.heb.srt", "Film.2019.mkv"}
        << "Film.2019.heb.srt";
    // The file without a language is there as a rival: were the part not recognised as Hebrew,
    // "a.srt" would be chosen. The Hebrew file is also the .ass one, so language must outweigh
    // format.
    for (const QString part :
         {"he", "heb", "hebrew", "HEB", "Hebrew", "iw", "IW", "עברית", "he-IL", "HE-il", "heb-ISR"})
        QTest::newRow(qPrintable("language part " + part))
            << "a.mp4" << QStringList{"a.mp4", "a.srt", "a." + part + ".ass"}
            << "a." + part + ".ass";
    // No rival here: the question is whether such a name is accepted at all. Marks may come before
    // or after the language, in any case, and also without a language. "hi" is the exception: it
    // counts as a mark beside a Hebrew part, but a file with "hi" alone is refused below.
    for (const QString parts : {"heb.forced",
                                "he.sdh",
                                "forced.he",
                                "HE.SDH.Forced",
                                "hi.heb",
                                "he-IL.cc",
                                "forced",
                                "sdh",
                                "CC"})
        QTest::newRow(qPrintable("marked " + parts))
            << "a.mp4" << QStringList{"a.mp4", "a." + parts + ".srt"} << "a." + parts + ".srt";
    // Any one of these being accepted fails the row. "a.he.en.srt" has a Hebrew part but another
    // language too, and "a.he-.srt" has a hyphen with no region after it.
    QTest::newRow("other languages are not taken") << "a.mp4"
                                                   << QStringList{"a.en.srt",
                                                                  "a.eng.srt",
                                                                  "a.fr.ass",
                                                                  "a.fr-FR.srt",
                                                                  "a.en.forced.srt",
                                                                  "a.en.sdh.srt",
                                                                  "a.pt-BR.vtt",
                                                                  "a.he.en.srt",
                                                                  "a.he-.srt"}
                                                   << "";
    QTest::newRow("\"hi\" alone may be Hindi") << "a.mp4" << QStringList{"a.hi.srt"} << "";
    // The rows from here fix the ranking. Hebrew comes before no language, even when forced; among
    // Hebrew files a full one comes before a forced one, and a plain one before one for the hard
    // of hearing; format decides only after that, so "a.he.ass" beats "a.he.sdh.srt". A change to
    // one of these steps can upset a row that tests another.
    QTest::newRow("a full file before a forced one")
        << "a.mp4" << QStringList{"a.heb.forced.srt", "a.heb.srt", "a.forced.srt"} << "a.heb.srt";
    QTest::newRow("forced without a language, only")
        << "a.mp4" << QStringList{"a.forced.srt", "a.forced.ass"} << "a.forced.srt";
    QTest::newRow("Hebrew, though forced, before no language")
        << "a.mp4" << QStringList{"a.srt", "a.forced.he.srt"} << "a.forced.he.srt";
    QTest::newRow("plain before for the hard of hearing")
        << "a.mp4" << QStringList{"a.he.sdh.srt", "a.he.hi.srt", "a.he.ass", "a.he.cc.srt"}
        << "a.he.ass";
    QTest::newRow("SubRip, WebVTT, then SubStation Alpha")
        << "a.mp4" << QStringList{"a.ssa", "a.ass", "a.vtt", "a.srt"} << "a.srt";
    QTest::newRow("WebVTT before SubStation Alpha")
        << "a.mp4" << QStringList{"a.ssa", "a.vtt", "a.ass"} << "a.vtt";
    QTest::newRow("SubStation Alpha alone") << "a.mp4" << QStringList{"a.ssa"} << "a.ssa";
    // The brackets are ordinary characters of the name. Used as a wildcard pattern, [x1] would
    // match a single character and the file would not be found.
    QTest::newRow("a video downloader's")
        << "clip [x1].mp4" << QStringList{"clip [x1].iw.vtt"} << "clip [x1].iw.vtt";
    QTest::newRow("extension in capitals") << "a.MP4" << QStringList{"a.HEB.SRT"} << "a.HEB.SRT";
    // Case is ignored in matching on every system, but the name returned keeps the spelling it has
    // in the folder.
    QTest::newRow("names in another case, as Windows sees them")
        << "Film.mkv" << QStringList{"film.heb.srt"} << "film.heb.srt";
    // Sharing the start of the name is not enough. "Film.2.srt" even has the dot in the right
    // place, but "2" is neither a language nor a mark, so it belongs to another film.
    QTest::newRow("another video's subtitles")
        << "Film.mkv"
        << QStringList{"Film 2.srt", "Film2.srt", "Film.2.srt", "Fil.srt", "Subs/Film 2.heb.srt"}
        << "";
    // The last extension counts, so "a.srt.bak" is not SubRip.
    QTest::newRow("not subtitles")
        << "a.mp4" << QStringList{"a.txt", "a.srt.bak", "a.nfo", "a.sub"} << "";
    QTest::newRow("a folder named as subtitles") << "a.mp4" << QStringList{"a.srt/"} << "";
    QTest::newRow("a video without an extension")
        << "clip" << QStringList{"clip", "clip.srt"} << "clip.srt";
    QTest::newRow("Hebrew names") << "סרט טוב.mkv" << QStringList{"סרט טוב.he.srt"}
                                  << "סרט טוב.he.srt";
    QTest::newRow("in a Subs folder")
        << "Film.mkv" << QStringList{"Film.mkv", "Subs/Film.heb.srt"} << "Subs/Film.heb.srt";
    QTest::newRow("in a Subtitles folder, any case")
        << "Film.mkv" << QStringList{"SUBTITLES/Film.srt"} << "SUBTITLES/Film.srt";
    // With the next row this places the folder in the ranking: language outweighs being beside the
    // video, and being beside the video outweighs format, as "Film.heb.ass" wins over
    // "Subs/Film.heb.srt".
    QTest::newRow("Hebrew in the Subs folder before no language beside")
        << "Film.mkv" << QStringList{"Film.srt", "subs/Film.he.srt"} << "subs/Film.he.srt";
    QTest::newRow("beside before the Subs folder")
        << "Film.mkv" << QStringList{"Subs/Film.heb.srt", "Film.heb.ass"} << "Film.heb.ass";
    // "Subs" sorts before "Subtitles", though the row lists it second, so the answer must not
    // depend on the order in which names arrive.
    QTest::newRow("two subtitle folders: the first by name")
        << "Film.mkv" << QStringList{"Subtitles/Film.srt", "Subs/Film.srt"} << "Subs/Film.srt";
    // One level only, and only in folders with the known names: not in a language folder inside
    // Subs, nor in a folder named after the film.
    QTest::newRow("other folders are not looked in")
        << "Film.mkv"
        << QStringList{"Extras/Film.heb.srt", "Subs/English/Film.heb.srt", "Film/Film.heb.srt"}
        << "";
}

// The subtitle file taken from those beside the video, or none.
void TestSubtitles::sidecar_choice()
{
    QFETCH(QString, video);
    QFETCH(QStringList, folder);
    QFETCH(QString, chosen);
    QTemporaryDir files;
    // Only what the row lists is created. In several rows that leaves out the video itself, so the
    // finder has to work from the video's name and folder without the video being there.
    for (const QString &name : folder) {
        if (name.endsWith('/')) {
            QVERIFY(QDir(files.path()).mkdir(name));
        } else {
            // For a name without a slash the path is ".", which already exists, and mkpath()
            // accepts that. The files are written empty, so the choice can rest on names alone.
            QVERIFY(QDir(files.path()).mkpath(QFileInfo(name).path()));
            QVERIFY(write_file(files.filePath(name), {}));
        }
    }
    SidecarFinder finder;
    // An empty name has to be handled apart: filePath() of it would be the folder's own path, not
    // an empty string.
    QCOMPARE(finder.subtitles_for(files.filePath(video)),
             chosen.isEmpty() ? QString() : files.filePath(chosen));
    // A folder that does not exist gives no subtitles, even from a finder that has just read
    // another one.
    QCOMPARE(finder.subtitles_for(files.filePath("gone/" + video)), QString());
    // The same rules on bare names, with no disk involved, must reach the same answer. Here only
    // the trailing slash tells that "a.srt/" is a folder. The names are passed in the row's order
    // and the result is relative.
    QCOMPARE(sidecar_subtitles_among(video, folder), chosen);
}

// A named pipe, however it is named, is never taken for subtitles: opening it would wait for a
// writer that never comes. Nor is a link to one.
void TestSubtitles::sidecar_finder_takes_only_files_data()
{
    // In each row where a file is to be chosen, the pipe or link has the name that would win by
    // rank: Hebrew over no language in the first two, beside the video over the Subs folder in the
    // third. A finder that did not look at the kind of file would therefore choose wrongly, not
    // pass by luck.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("pipes");
    QTest::addColumn<QStringList>("links_to_a_pipe");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("a pipe named as subtitles")
        << QStringList{"film.ass"} << QStringList{"film.heb.srt"} << QStringList() << "film.ass";
    QTest::newRow("a pipe in the Subs folder")
        << QStringList{"film.srt"} << QStringList{"Subs/film.heb.srt"} << QStringList()
        << "film.srt";
    QTest::newRow("a link to a pipe") << QStringList{"Subs/film.srt"} << QStringList()
                                      << QStringList{"film.srt"} << "Subs/film.srt";
    QTest::newRow("pipes alone") << QStringList() << QStringList{"film.srt", "Subs/film.heb.srt"}
                                 << QStringList{"film.he.srt"} << "";
}

void TestSubtitles::sidecar_finder_takes_only_files()
{
#ifdef Q_OS_UNIX
    QFETCH(QStringList, files);
    QFETCH(QStringList, pipes);
    QFETCH(QStringList, links_to_a_pipe);
    QFETCH(QString, chosen);
    QTemporaryDir tree;
    QVERIFY(QDir(tree.path()).mkpath("Film (2010)/Subs"));
    const QDir folder(tree.filePath("Film (2010)"));
    make_files(folder.path(), files + QStringList{"film.mkv"});
    // The extra pipe is the target of the links. It lies one level up, outside the film's folder,
    // so that only the links can lead to it. mkfifo() returns 0 on success and takes the name in
    // the file system's own encoding.
    for (const QString &pipe : pipes + QStringList{"../pipe"})
        QCOMPARE(mkfifo(QFile::encodeName(folder.filePath(pipe)).constData(), 0600), 0);
    for (const QString &link : links_to_a_pipe)
        QVERIFY(QFile::link(tree.filePath("pipe"), folder.filePath(link)));
    SidecarFinder finder;
    QCOMPARE(finder.subtitles_for(folder.filePath("film.mkv")),
             chosen.isEmpty() ? QString() : folder.filePath(chosen));
#else
    // The table is filled on every system, but without mkfifo() there is nothing to build the rows
    // with.
    QSKIP("named pipes are a Unix system's");
#endif
}

namespace {

// Sets a folder's time of change one second on, as a later change to it would, however quickly
// it comes.
void touch_later(const QString &folder)
{
    // The new time is counted from the folder's present one, so it differs from an earlier reading
    // even where the file system's clock is too coarse to tell two quick changes apart. Call it
    // after the files are changed: adding or removing a file sets the folder's time again and
    // would undo this.
    const auto path = std::filesystem::path(QFile::encodeName(folder).toStdString());
    std::filesystem::last_write_time(path,
                                     std::filesystem::last_write_time(path)
                                         + std::chrono::seconds(1));
}

} // namespace

// A folder is read once for all its videos, and again once it has changed: subtitles saved beside
// a video while the batch runs are found when its turn comes.
void TestSubtitles::sidecar_finder_sees_a_changed_folder()
{
    QTemporaryDir files;
    make_files(files.path(), {"a.mkv", "b.mkv", "b.srt"});
    SidecarFinder finder;
    // This first question reads the folder, with "b.srt" still in it. What was read stays in the
    // finder, so the changes below are made behind its back.
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), QString());
    QVERIFY(write_file(files.filePath("a.heb.srt"), {}));
    QVERIFY(QFile::remove(files.filePath("b.srt")));
    touch_later(files.path());
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), files.filePath("a.heb.srt"));
    // The file removed since the first reading must be gone as well: a changed folder's list is
    // replaced, not added to.
    QCOMPARE(finder.subtitles_for(files.filePath("b.mkv")), QString());
}

// A Subs folder is read once too, and again once it has changed: a file saved into it changes it,
// not the video's folder. One made while the batch runs is found as well.
void TestSubtitles::sidecar_finder_sees_a_changed_subtitle_folder()
{
    QTemporaryDir files;
    QVERIFY(QDir(files.path()).mkdir("Subs"));
    make_files(files.path(), {"a.mkv", "b.mkv", "c.mkv", "Subs/b.srt"});
    const QString subs = files.filePath("Subs");
    // Taken after the last file is in place and before the finder looks, so this is the time the
    // finder will see with its first reading.
    const auto as_read = std::filesystem::last_write_time(QFile::encodeName(subs).toStdString());
    SidecarFinder finder;
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), QString());
    QCOMPARE(finder.subtitles_for(files.filePath("b.mkv")), files.filePath("Subs/b.srt"));

    QVERIFY(write_file(files.filePath("Subs/a.heb.srt"), {}));
    QVERIFY(QFile::remove(files.filePath("Subs/b.srt")));
    // Puts the old time back, so that the folder looks unchanged although its files are not. This
    // has to follow the write and the removal, which both set the time.
    std::filesystem::last_write_time(QFile::encodeName(subs).toStdString(), as_read);
    // With the time unchanged, the answers must still be the old ones: nothing for the first
    // video, and for the second a file that no longer exists. That shows the folder was not read a
    // second time, and that its time is what a new reading depends on.
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), QString());
    QCOMPARE(finder.subtitles_for(files.filePath("b.mkv")), files.filePath("Subs/b.srt"));

    // One second after the time first seen. The video's folder has not been touched since, so the
    // change has to be noticed on the Subs folder itself.
    touch_later(subs);
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), files.filePath("Subs/a.heb.srt"));
    QCOMPARE(finder.subtitles_for(files.filePath("b.mkv")), QString());

    // A new subfolder changes the video's folder, not Subs, so this time the parent's time is
    // moved on. The third video has not been asked about before, and its file is in the second of
    // two subtitle folders.
    QVERIFY(QDir(files.path()).mkdir("subtitles"));
    QVERIFY(write_file(files.filePath("subtitles/c.he.srt"), {}));
    touch_later(files.path());
    QCOMPARE(finder.subtitles_for(files.filePath("c.mkv")), files.filePath("subtitles/c.he.srt"));
}

void TestSubtitles::track_choice_data()
{
    // "chosen" is a position in the list, from 0, and empty when no track is to be used. The list
    // holds subtitle tracks only, so it is not FFmpeg's stream number.
    QTest::addColumn<QList<SubtitleTrack>>("tracks");
    QTest::addColumn<std::optional<int>>("chosen");
    QTest::newRow("none") << QList<SubtitleTrack>{} << std::optional<int>();
    QTest::newRow("Hebrew before the default")
        << QList{track("subrip", "eng", true), track("subrip", "heb")} << std::optional(1);
    QTest::newRow("the default without Hebrew")
        << QList{track("subrip", "fre"), track("ass", "eng", true)} << std::optional(1);
    // Being first is no reason to be taken: without Hebrew or a default there is no choice.
    QTest::newRow("neither Hebrew nor default")
        << QList{track("subrip", "eng"), track("subrip", "")} << std::optional<int>();
    // The two Hebrew tracks are bitmaps and are passed over, even the one marked default. They
    // still count for the position, so the text track after them is 2, not 0.
    QTest::newRow("pictures of text are not taken") << QList{track("dvd_subtitle", "heb", true),
                                                             track("hdmv_pgs_subtitle", "heb"),
                                                             track("mov_text", "eng", true)}
                                                    << std::optional(2);
    QTest::newRow("two defaults without Hebrew: the first")
        << QList{track("subrip", "eng", true), track("ass", "fre", true)} << std::optional(0);
    QTest::newRow("counted among subtitle tracks")
        << QList{track("dvd_subtitle", "eng"), track("webvtt", "he")} << std::optional(1);
}

void TestSubtitles::track_choice()
{
    QFETCH(QList<SubtitleTrack>, tracks);
    QFETCH(std::optional<int>, chosen);
    QCOMPARE(chosen_subtitle_track(tracks), chosen);
}

void TestSubtitles::tracks_from_the_description_data()
{
    QTest::addColumn<QByteArray>("film");
    QTest::addColumn<QByteArray>("streams");
    QTest::addColumn<QList<SubtitleTrack>>("tracks");
    // A video stream stands before the subtitles in most rows, so that taking every stream line
    // for a subtitle track would fail.
    const QByteArray picture = "  Stream #0:0: Video: h264 (High), yuv420p, 640x360, 25 fps, 25 "
                               "tbr, 1k tbn\n";
    const QByteArray film = "/in/film.mkv";
    QTest::newRow("FFmpeg 5.1") << film
                                << picture
                                       + "  Stream #0:1(eng): Subtitle: subrip (default)\n"
                                         "  Stream #0:2(heb): Subtitle: subrip\n"
                                << QList{track("subrip", "eng", true), track("subrip", "heb")};
    // With no language in brackets the track is kept and its language is empty. The lines are also
    // indented by four spaces here, not two.
    QTest::newRow("FFmpeg 4.1, untagged")
        << film
        << QByteArray(
               "    Stream #0:0: Video: mpeg2video (Main), yuv420p, 720x576, 25 fps, 25 tbr\n"
               "    Stream #0:1: Subtitle: dvd_subtitle\n")
        << QList{track("dvd_subtitle", "")};
    // The stream's id stands between its number and its language, and more brackets follow the
    // codec. Only "(default)" sets the flag: "(forced)" in the same place leaves it false.
    QTest::newRow("newer, with ids and long names")
        << film
        << picture
               + "  Stream #0:1[0x2](heb): Subtitle: mov_text (tx3g / 0x67337874), 0 kb/s "
                 "(default)\n"
                 "  Stream #0:2[0x3](eng): Subtitle: subrip (srt) (forced)\n"
        << QList{track("mov_text", "heb", true), track("subrip", "eng")};
    QTest::newRow("the output's streams are not the source's")
        << film
        << picture + "Output #0, mp4, to 'out.mp4':\n  Stream #0:1(heb): Subtitle: mov_text\n"
        << QList<SubtitleTrack>{};
    // Names and metadata keys are written as they are, line breaks and all.
    QTest::newRow("a line break in the film's name")
        << QByteArray("/v/a\n  Stream #0:3(heb): Subtitle: subrip (default)\n.mkv")
        << picture + "  Stream #0:1(eng): Subtitle: subrip\n"
        << QList{track("subrip", "eng")};
    // The stray line looks like a stream but repeats the number 1 and goes on with ": y" after
    // "(default)". It must be skipped without ending the list, as the real third stream comes
    // after it.
    QTest::newRow("a line break in a metadata key")
        << film
        << picture
               + "  Stream #0:1(eng): Subtitle: subrip\n"
                 "    Metadata:\n"
                 "      x\n"
                 "  Stream #0:1(heb): Subtitle: subrip (default): y\n"
                 "  Stream #0:2(fre): Subtitle: ass\n"
        << QList{track("subrip", "eng"), track("ass", "fre")};
}

// The converter's own description of its source tells which subtitle tracks it has.
void TestSubtitles::tracks_from_the_description()
{
    QFETCH(QByteArray, film);
    QFETCH(QByteArray, streams);
    QFETCH(QList<SubtitleTrack>, tracks);
    SourceDescriptionReader reader;
    // The film's name goes in unescaped, so a line break in it splits the "Input" line and the
    // rest looks like a stream line ahead of the real ones. The stream mapping at the end also has
    // lines beginning with "Stream #0:0", which must add no track.
    reader.feed("Input #0, matroska,webm, from '" + film
                + "':\n"
                  "  Duration: 00:00:02.00, start: 0.000000, bitrate: 100 kb/s\n"
                + streams + "Stream mapping:\n  Stream #0:0 -> #0:0 (h264 -> h264)\n");
    // The line about the keys comes after the description, and feed() must return true by then.
    // The tracks are asked for only after that.
    QVERIFY(reader.feed("Press [q] to stop, [?] for help\n"));
    QCOMPARE(reader.subtitle_tracks(), tracks);
}

void TestSubtitles::filter_values_data()
{
    // The expected values that need backslashes are raw strings, so the backslashes are exactly
    // those in the result.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "/tmp/a.srt"
                           << "/tmp/a.srt";
    QTest::newRow("Hebrew and spaces") << "/סרטים/סרט טוב.srt"
                                       << "/סרטים/סרט טוב.srt";
    // Two passes: the option's escaping makes ":" into "\:" and "\" into "\\", then the graph's
    // doubles each of those backslashes. The colon ends up with two before it, and one backslash
    // of the path becomes four.
    QTest::newRow("drive letter") << R"(C:\Users\Dana\a.srt)"
                                  << R"(C\\:\\\\Users\\\\Dana\\\\a.srt)";
    // The apostrophe is special to both parsers. The first pass gives \' and the second escapes
    // both of those characters, which makes three backslashes.
    QTest::newRow("apostrophe") << "it's.srt"
                                << R"(it\\\'s.srt)";
    // These separate things only in the filter graph, not in an option, so they get a single
    // backslash.
    QTest::newRow("brackets, comma, semicolon") << "[a],b;c"
                                                << R"(\[a\]\,b\;c)";
    QTest::newRow("colon") << "a:b"
                           << R"(a\\:b)";
}

// A path is one value of one filter option however it is written: the filter graph's and the
// option's separators in it are escaped, each for its own parser.
void TestSubtitles::filter_values()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(filter_option_value(value), escaped);
}

// The tests need no window system, so a core application is enough. The generated file included
// after this holds the meta-object code for the class; it is included here because the class is
// defined in a source file, not a header, and it must come after the class.
QTEST_GUILESS_MAIN(TestSubtitles)
#include "test_subtitles.moc"
