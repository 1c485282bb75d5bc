#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

// How wide a line of text is drawn in one TrueType font, read from the font's own file: its
// characters' advances, scaled as the subtitle renderer sizes a font, so that its ascent and
// descent together are the font size. Kerning is left out; it moves a line by a pixel or two.
class FontWidths
{
public:
    // The font's widths, or none when the file cannot be read or is no TrueType font.
    static std::optional<FontWidths> from_file(const QString &font_file);

    // In pixels at `size`; a character the font lacks counts as wide as an "M".
    double width(QStringView text, double size) const;

private:
    QHash<char16_t, int> advances_; // in the font's units
    int fallback_advance_ = 0;
    int height_units_ = 1; // ascent and descent, in the same units
};
