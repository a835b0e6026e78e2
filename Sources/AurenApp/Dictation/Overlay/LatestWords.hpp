#pragma once

#include <QFont>
#include <QString>

namespace auren::LatestWords {

// The preview's width and its lines.
inline constexpr double previewWidth = 484;
inline constexpr int previewLines = 4;

// The height a text may take in the preview: four lines of `font` and one
// pixel.
double heightLimit(const QFont& font);

// Whether `text`, wrapped at word boundaries to the preview's width, stays
// within the limit, and no word of it is wider than the preview (the label
// cannot break a word, it would be cut off at the right edge).
bool fits(const QString& text, const QFont& font);

// `text` cut to its latest words so that it fits the preview: unchanged when
// it fits; else "…" directly followed by the text from the earliest start
// after a space (U+0020) that fits, or failing any such start the earliest
// character (never half a character) that fits; "…" alone when nothing does.
// Takes a logarithmic number of measurements (a binary search over the
// starts, which assumes that a later start fits whenever an earlier one does).
QString of(const QString& text, const QFont& font);

}  // namespace auren::LatestWords
