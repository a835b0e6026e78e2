/*
 * Cuts a text from the front until its wrapped layout fits the preview. `of` gathers candidate
 * starts in ascending order, word starts first and grapheme starts only if those fail, and
 * `earliestFitting` searches them by halving. Each probe goes through `fits`, which compares the
 * laid-out size with `heightLimit`.
 */
#include "AurenApp/Dictation/Overlay/LatestWords.hpp"

#include <vector>

#include <QFontMetricsF>
#include <QRectF>
#include <QTextBoundaryFinder>

namespace auren::LatestWords {

namespace {

const QString latestWordsEllipsis = QStringLiteral("\u2026");

// The earliest of `starts` whose candidate fits; -1 when none does.
qsizetype earliestFitting(const QString& text, const QFont& font, const std::vector<qsizetype>& starts) {
    std::size_t low = 0;
    std::size_t high = starts.size();
    // With five starts of which the last two fit, index 2 fails, 4 fits, then 3 fits, so `low`
    // ends at 3. If none fits, `low` ends at the size.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        // Measured with the ellipsis in front, exactly as `of` returns it, because the ellipsis
        // takes width too.
        if (fits(latestWordsEllipsis + text.mid(starts[middle]), font)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low < starts.size() ? starts[low] : -1;
}

}  // namespace

double heightLimit(const QFont& font) {
    // Four lines as the layout itself measures them (its line height is not
    // quite the font's line spacing), and one pixel.
    static const QString fourLines = QStringLiteral("X\nX\nX\nX");
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, previewWidth, 1e9), Qt::TextWordWrap, fourLines).height() + 1;
}

bool fits(const QString& text, const QFont& font) {
    const QRectF measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, previewWidth, 1e9), Qt::TextWordWrap, text);
    return measured.height() <= heightLimit(font) && measured.width() <= previewWidth;
}

QString of(const QString& text, const QFont& font) {
    if (fits(text, font)) return text;
    std::vector<qsizetype> wordStarts;
    // "a bc d" gives 2 and 5. Index 0 is left out because the whole text has already failed, and a
    // trailing space adds no empty candidate.
    for (qsizetype index = 1; index < text.size(); ++index) {
        if (text[index - 1] == QLatin1Char(' ')) wordStarts.push_back(index);
    }
    qsizetype start = earliestFitting(text, font, wordStarts);
    if (start < 0) {
        std::vector<qsizetype> characterStarts;
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        // The boundary at the very end is excluded, since it would leave no text, and -1 means
        // there are no more.
        for (qsizetype at = characters.toNextBoundary(); at > 0 && at < text.size(); at = characters.toNextBoundary()) {
            characterStarts.push_back(at);
        }
        start = earliestFitting(text, font, characterStarts);
    }
    if (start < 0) return latestWordsEllipsis;
    return latestWordsEllipsis + text.mid(start);
}

}  // namespace auren::LatestWords
