#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "AurenContent/Markdown/MarkdownBlocks.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"

// Markdown files read aloud: a front-matter block naming the title, author
// and language; headings starting sections; paragraphs, list items (an
// ordered list's with their numbers) and table rows as their paragraphs;
// code blocks, rules and images left out.
namespace auren::MarkdownReader {

// The text of a Markdown file as a document. A leading byte-order mark goes
// and line ends become line feeds first. The title is the front matter's
// "title", else the first section's heading when it is of level 1; the
// author its "author"; the language its "lang", else its "language". Never
// fails: a text the parser refuses is read as plain text (keeping the front
// matter's title and author, but no language).
ReadableDocument document(std::string_view text);

// Hands the body's blocks over, false when the parser fails (`readBlocks`
// by default).
using BlockParse = std::function<bool(std::string_view body, const BlockVisit& visit)>;
ReadableDocument document(std::string_view text, const BlockParse& parse);

struct FrontMatter {
    // Lower-cased keys, each with its last non-empty value.
    std::map<std::string, std::string> values;
    // The text after the block (a view into the text given), the whole text
    // when it has none.
    std::string_view body;
};

// The block between a first line "---" and the next line that is exactly
// "---" or "..." (none when no such line follows): "key: value" lines, both
// sides trimmed of spaces and tabs, a value inside one pair of matching
// double or single quotes taken without them; lines without a colon or with
// an empty key or value are ignored.
FrontMatter splitFrontMatter(std::string_view text);

}  // namespace auren::MarkdownReader
