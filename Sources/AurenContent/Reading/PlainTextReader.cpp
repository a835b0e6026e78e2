/*
 * Turns plain text into a document: the text is normalized, cut into paragraphs at its blank
 * lines, and the first paragraph becomes the title when others follow it and looksLikeTitle
 * accepts it. Selected text goes through the same reading and, when that finds no title, gets one
 * made of its opening words. No state is kept between calls.
 */
#include "AurenContent/Reading/PlainTextReader.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

constexpr std::size_t longestPlainTitle = 120;
constexpr std::size_t selectionTitleWords = 8;

// A line of nothing but spaces and tabs, a paragraph break.
bool isParagraphBreakLine(std::string_view line) {
    // An empty line skips the loop and counts as a break.
    for (std::size_t at = 0; at < line.size();) {
        const Scalars::Scalar scalar = Scalars::at(line, at);
        if (!Unicode::isWhitespace(scalar.value)) return false;
        at += scalar.length;
    }
    return true;
}

std::vector<std::string> plainParagraphs(std::string_view text) {
    std::vector<std::string> paragraphs;
    std::vector<std::string_view> lines;
    const auto close = [&] {
        // Several break lines in a row close one paragraph only, since nothing has been gathered
        // by the second.
        if (!lines.empty()) paragraphs.push_back(joined(lines, "\n"));
        lines.clear();
    };
    std::size_t from = 0;
    // The last line needs no line feed: when none is found, the end is held to the text's size and
    // the next start lies past it. "a", an empty line and "b" give two paragraphs.
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = text.substr(from, end - from);
        if (isParagraphBreakLine(line)) {
            close();
        } else {
            lines.push_back(line);
        }
        from = end + 1;
    }
    close();
    return paragraphs;
}

}  // namespace

namespace PlainTextReader {

ReadableDocument document(std::string_view text) {
    const std::string normalized = DocumentText::normalized(text);
    std::vector<std::string> paragraphs = plainParagraphs(normalized);
    if (paragraphs.empty()) return ReadableDocument();
    // A lone paragraph stays body text even when it looks like a title, so that the document still
    // has something under it.
    if (paragraphs.size() >= 2 && looksLikeTitle(paragraphs.front())) {
        std::string title = paragraphs.front();
        // The move starts at the second paragraph; the first is still needed as both title and
        // heading.
        std::vector<std::string> rest(std::make_move_iterator(paragraphs.begin() + 1),
                                      std::make_move_iterator(paragraphs.end()));
        return ReadableDocument(title, std::nullopt, std::nullopt, {ReadableDocument::Section(title, 1, std::move(rest))});
    }
    return ReadableDocument(std::nullopt, std::nullopt, std::nullopt,
                            {ReadableDocument::Section(std::nullopt, 0, std::move(paragraphs))});
}

bool looksLikeTitle(std::string_view text) {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    if (trimmed.empty() || trimmed.find('\n') != std::string::npos) return false;
    std::size_t count = 0;
    bool hasLetterOrNumber = false;
    std::string_view last;
    // Counting stops at the 121st character, which already settles the answer, so a long paragraph
    // is not walked to its end.
    Graphemes::forEach(trimmed, [&](std::size_t start, std::size_t end) {
        last = std::string_view(trimmed).substr(start, end - start);
        hasLetterOrNumber = hasLetterOrNumber || Characters::isLetterOrNumber(last);
        return ++count <= longestPlainTitle;
    });
    if (count > longestPlainTitle || !hasLetterOrNumber) return false;
    constexpr std::string_view closingMarks[] = {".", ",", ";", ":", "!", "?"};
    // Just the very last character counts: "Really?" is refused, "(Really?)" passes.
    return std::ranges::find(closingMarks, last) == std::end(closingMarks);
}

}  // namespace PlainTextReader

std::optional<ReadableDocument> ReadableDocument::selection(std::string_view text) {
    ReadableDocument read = PlainTextReader::document(text);
    if (read.sections.empty()) return std::nullopt;
    if (read.title) return read;
    const std::vector<std::string> words = Graphemes::splitAtWhitespace(read.plainText());
    const std::size_t kept = std::min(words.size(), selectionTitleWords);
    std::string title = joined(std::ranges::subrange(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(kept)), " ");
    // Eight words stand as they are; nine give the first eight and an ellipsis, which shows that
    // the text goes on.
    if (words.size() > selectionTitleWords) title += "\u2026";
    return ReadableDocument(std::move(title), std::nullopt, read.language, std::move(read.sections));
}

}  // namespace auren
