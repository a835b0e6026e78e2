#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace auren::MarkdownReader {

// One readable block of a Markdown text, in document order: a heading, a
// paragraph (a list item's text with its number in front when it is the
// item's first text of an ordered list) or a table row (its cells joined by
// "; ").
struct Block {
    enum class Kind { heading, paragraph, row };

    // Unique for each block the parser opens within one parse: the innermost
    // block's, the table row's for the text of a row.
    std::int64_t identity = -1;
    Kind kind = Kind::paragraph;
    // 1 to 6 for a heading, 0 otherwise.
    std::int64_t level = 0;
    std::string text;
    // The identity of the table cell the block's latest text came from.
    std::optional<std::int64_t> cell;

    bool operator==(const Block&) const = default;
};

using BlockVisit = std::function<void(const Block&)>;

// The readable blocks of Markdown (md4c with tables, strikethrough and
// permissive autolinks), each handed to `visit` once it is complete, in
// order: code blocks, rules, raw HTML and the text of images are left out;
// entities are decoded; a soft line break is a space and a hard one a line
// feed. False when the parser fails (or the text is larger than it takes):
// the blocks handed over until then are to be dropped.
bool readBlocks(std::string_view markdown, const BlockVisit& visit);

}  // namespace auren::MarkdownReader
