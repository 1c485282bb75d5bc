/*
 * Measures text by a TrueType font's own tables. from_file loads the whole file, finds four
 * tables, maps characters to glyphs and keeps one advance per character. After that the file's
 * bytes are no longer needed: width adds up the stored advances and scales the sum. A missing
 * table, a zero height or a font without an "M" gives no widths at all, so a FontWidths from
 * from_file can always divide by its height.
 */
#include "conversion/font_widths.h"

#include <QByteArray>
#include <QFile>

namespace {

// A TrueType file is big-endian throughout; every read is checked against its size.
class FontBytes
{
public:
    explicit FontBytes(QByteArray bytes)
        : bytes_(std::move(bytes))
    {}
    std::optional<quint32> u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > bytes_.size())
            return std::nullopt;
        // The quint8 casts matter where char is signed: a byte of 0x80 or more would otherwise
        // spread its sign over the upper bits. Bytes 0x01 0xF4 give 500.
        return quint32(quint8(bytes_.at(at))) << 8 | quint8(bytes_.at(at + 1));
    }
    std::optional<quint32> u32(qsizetype at) const
    {
        const auto high = u16(at), low = u16(at + 2);
        if (!high || !low)
            return std::nullopt;
        return *high << 16 | *low;
    }
    // Where the table tagged `tag` starts, from the file's table directory.
    std::optional<qsizetype> table(const char (&tag)[5]) const
    {
        const auto count = u16(4);
        for (quint32 index = 0; count && index < *count; ++index) {
            // The directory has a 12-byte header and 16-byte records, so the third record starts
            // at 44 and its offset field at 52.
            const qsizetype record = 12 + qsizetype(index) * 16;
            if (record + 16 > bytes_.size())
                return std::nullopt;
            if (bytes_.mid(record, 4) == tag) {
                const auto offset = u32(record + 8);
                if (!offset || qsizetype(*offset) >= bytes_.size())
                    return std::nullopt;
                return qsizetype(*offset);
            }
        }
        return std::nullopt;
    }

private:
    QByteArray bytes_;
};

// The glyph of each character of the Unicode map for Windows (platform 3, encoding 1), which is
// in format 4: segments of characters, each with its glyphs by an offset or by a table.
QHash<char16_t, quint32> glyphs_by_character(const FontBytes &font, qsizetype cmap)
{
    QHash<char16_t, quint32> glyphs;
    const auto encodings = font.u16(cmap + 2);
    for (quint32 index = 0; encodings && index < *encodings; ++index) {
        const qsizetype record = cmap + 4 + qsizetype(index) * 8;
        const auto platform = font.u16(record), encoding = font.u16(record + 2);
        const auto offset = font.u32(record + 4);
        if (!platform || !encoding || !offset || *platform != 3 || *encoding != 1)
            continue;
        const qsizetype map = cmap + qsizetype(*offset);
        const auto format = font.u16(map), doubled_segments = font.u16(map + 6);
        if (!format || *format != 4 || !doubled_segments)
            continue;
        const qsizetype segments = *doubled_segments / 2;
        // Four arrays of 16-bit values follow each other, with two bytes of padding after the
        // first. For a map at 100 with 3 segments: ends at 114, starts at 122, deltas at 128,
        // range offsets at 134.
        const qsizetype ends = map + 14, starts = ends + 2 * segments + 2;
        const qsizetype deltas = starts + 2 * segments, range_offsets = deltas + 2 * segments;
        for (qsizetype segment = 0; segment < segments; ++segment) {
            const auto end = font.u16(ends + 2 * segment), start = font.u16(starts + 2 * segment);
            const auto delta = font.u16(deltas + 2 * segment);
            const qsizetype range_offset_at = range_offsets + 2 * segment;
            const auto range_offset = font.u16(range_offset_at);
            // A table cut short keeps the characters found so far.
            if (!end || !start || !delta || !range_offset)
                return glyphs;
            // The counter is wider than 16 bits, so a segment that ends at 0xFFFF cannot wrap it
            // round and loop for ever. 0xFFFF itself is no character.
            for (quint32 character = *start; character <= *end && character < 0xFFFF; ++character) {
                std::optional<quint32> glyph = character;
                // The range offset counts in bytes from its own place in the file: 8 stored at
                // 134, for the third character of the segment, reads at 134 + 8 + 4 = 146.
                if (*range_offset != 0)
                    glyph = font.u16(range_offset_at + *range_offset + 2 * (character - *start));
                // Glyph 0 stands for a missing character, which then gets the fallback width. The
                // delta wraps at 65536: character 65 with delta 65508 is glyph 37.
                if (glyph && *glyph != 0)
                    glyphs.insert(char16_t(character), (*glyph + *delta) & 0xFFFF);
            }
        }
        break;
    }
    return glyphs;
}

} // namespace

std::optional<FontWidths> FontWidths::from_file(const QString &font_file)
{
    QFile file(font_file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const FontBytes font(file.readAll());
    const auto hhea = font.table("hhea"), hmtx = font.table("hmtx"), cmap = font.table("cmap");
    const auto os2 = font.table("OS/2");
    if (!hhea || !hmtx || !cmap || !os2)
        return std::nullopt;
    const auto metrics = font.u16(*hhea + 34);
    const auto ascent = font.u16(*os2 + 74), descent = font.u16(*os2 + 76);
    if (!metrics || *metrics == 0 || !ascent || !descent || *ascent + *descent == 0)
        return std::nullopt;
    FontWidths widths;
    widths.height_units_ = int(*ascent + *descent);
    const auto advance_of = [&](quint32 glyph) {
        // Glyphs past the last full record share its advance: with 3 records, glyph 10 reads
        // record 2. The check for zero metrics above keeps the subtraction from wrapping.
        return font.u16(*hmtx + 4 * qsizetype(std::min(glyph, *metrics - 1)));
    };
    const QHash<char16_t, quint32> glyphs = glyphs_by_character(font, *cmap);
    for (auto glyph = glyphs.cbegin(); glyph != glyphs.cend(); ++glyph) {
        if (const auto advance = advance_of(glyph.value()))
            widths.advances_.insert(glyph.key(), int(*advance));
    }
    widths.fallback_advance_ = widths.advances_.value(u'M');
    if (widths.fallback_advance_ == 0)
        return std::nullopt;
    return widths;
}

double FontWidths::width(QStringView text, double size) const
{
    qint64 units = 0;
    for (const QChar character : text) {
        // Direction marks and vowel points take no room of their own.
        if (character.category() == QChar::Other_Format
            || character.category() == QChar::Mark_NonSpacing)
            continue;
        units += advances_.value(character.unicode(), fallback_advance_);
    }
    // With 2300 units of height, 1000 units at size 26 are about 11.3 pixels.
    return double(units) * size / height_units_;
}
