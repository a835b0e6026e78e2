#pragma once

#include <string_view>

#include "AurenContent/Reading/ReadableDocument.hpp"

// Plain text as a readable document: paragraphs between blank lines, the
// first one the title and a level-1 heading when it looks like a title.
namespace auren::PlainTextReader {

// A leading byte-order mark goes and every line end becomes a line feed
// first. A line that is empty or holds only spaces and tabs (any space
// separator, the no-break space too) separates paragraphs. With two
// paragraphs or more and a title-like first one, that one is the title and
// heads a level-1 section of the others; otherwise one headless section holds
// them all. A text without content gives a document without sections.
ReadableDocument document(std::string_view text);

// Whether a text, trimmed of white space, could be a title: one line of 1 to
// 120 characters, holding a letter or a number, not ending in ".,;:!?".
bool looksLikeTitle(std::string_view text);

}  // namespace auren::PlainTextReader
