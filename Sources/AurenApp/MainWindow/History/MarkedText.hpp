#pragma once

#include <string_view>
#include <vector>

#include <QColor>
#include <QString>

#include "AurenCore/Dictation/WordDiff.hpp"

// A text with some of its words marked, as the rich text of a label: every
// part of the text escaped (nothing in it is read as markup), its line breaks
// kept, and each range given a background of `mark` at 25 % and an underline
// in `mark`.
namespace auren::MarkedText {

// `ranges` are byte ranges of `text` in order, as WordDiff gives them.
QString html(std::string_view text, const std::vector<WordDiff::Range>& ranges, const QColor& mark);

// The words of `text` that `other` lacks, marked.
QString changes(std::string_view text, std::string_view other, const QColor& mark);

// The orange of warnings and of words that changed then, the green of words now.
QColor orange();
QColor green();

}  // namespace auren::MarkedText
