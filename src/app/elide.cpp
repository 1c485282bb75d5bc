#include "app/elide.h"

#include <QFontMetrics>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What follows the last dot, taken as an extension only when it is short: a dot in the middle of
// a title ("v2.0 final cut") starts no extension worth keeping.
constexpr qsizetype LONGEST_EXTENSION = 10;

// Measured the way labels and buttons size themselves, so a line said to fit is never clipped.
int line_width(const QFontMetrics &metrics, const QString &line)
{
    return metrics.size(Qt::TextSingleLine, line).width();
}

// Where each character as the reader sees it starts, and the end: a cut between two of them
// never splits an emoji, a surrogate pair or a letter from its vowel points.
QList<qsizetype> grapheme_bounds(const QString &text)
{
    QList<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        bounds.append(finder.position());
    return bounds;
}

} // namespace

QString elide_middle(const QString &prefix,
                     const QString &name,
                     const QFontMetrics &metrics,
                     int width)
{
    if (line_width(metrics, prefix + name) <= width)
        return prefix + name;

    const QList<qsizetype> bounds = grapheme_bounds(name);
    const qsizetype count = bounds.size() - 1;
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype dot_at = dot > 0 && name.size() - dot <= LONGEST_EXTENSION ? bounds.indexOf(dot)
                                                                               : -1;
    const qsizetype extension = dot_at > 0 ? count - dot_at : 0;

    // Keeps `kept` characters: half from each end, the end never shorter than the extension.
    const auto shortened = [&](qsizetype kept) {
        const qsizetype tail = std::max(kept / 2, std::min(extension, kept));
        const qsizetype head = kept - tail;
        return prefix + name.left(bounds.at(head)) + u"…"_s + name.mid(bounds.at(count - tail));
    };
    // The widest shortening that fits; wider ones keep more characters, so a halving search finds
    // it in a few measurements even for a long name.
    qsizetype fits = 0, too_wide = count;
    while (too_wide - fits > 1) {
        const qsizetype kept = (fits + too_wide) / 2;
        if (line_width(metrics, shortened(kept)) <= width)
            fits = kept;
        else
            too_wide = kept;
    }
    return shortened(fits);
}
