#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A page's markup rewritten, in one pass over its bytes, into what the HTML
// parser's vocabulary can hold.
namespace auren::HTMLReader {

// The index just after the comment whose "<!--" starts at `index` (its end
// "-->", or "--!>"), none when it does not end.
std::optional<std::size_t> commentEnd(std::string_view bytes, std::size_t index);

// The bytes between a comment's opening and its closing, the comment running
// from `start` to just before `end`.
std::string_view commentText(std::string_view bytes, std::size_t start, std::size_t end);

// The page with each element the parser does not know made a `div` (newer
// block elements) or a `span` carrying its own name in `nameAttribute`, "/>"
// kept only where it closes (void elements, inside svg and math), every
// element inside template, svg and math made a `span`, the text of raw-text
// elements kept from the parser (script and style as they are, "<" escaped
// in the others), comments closed plainly and the rest of the page after a
// `plaintext` tag made text. Never fails.
std::string prepared(std::string_view text, std::string_view nameAttribute);

}  // namespace auren::HTMLReader
