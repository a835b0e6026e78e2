/*
 * Gathers sections in reading order: a heading opens one, and the paragraphs after it join the
 * latest.
 */
#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"

#include <algorithm>

namespace auren {

void ReadableDocument::Builder::heading(std::string_view text, std::int64_t level) {
    auto cleaned = clean(text);
    if (!cleaned) return;
    // Cleaning keeps a line feed between lines, so a heading set on two lines, "Part" and "One",
    // becomes "Part One" here.
    std::replace(cleaned->begin(), cleaned->end(), '\n', ' ');
    sections.emplace_back(std::move(cleaned), level, std::vector<std::string>{});
}

void ReadableDocument::Builder::paragraph(std::string_view text) {
    auto cleaned = clean(text);
    if (!cleaned) return;
    if (sections.empty()) sections.emplace_back();
    sections.back().paragraphs.push_back(std::move(*cleaned));
}

std::optional<std::string> ReadableDocument::Builder::leadingTitle() const {
    if (sections.empty() || sections.front().level != 1) return std::nullopt;
    return sections.front().heading;
}

}  // namespace auren
