#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace auren::Graphemes {

// The number of user-perceived characters (extended grapheme clusters) of
// UTF-8 text. Text limits such as "at most 100 characters" count these.
std::size_t count(std::string_view utf8);

// The user-perceived characters of UTF-8 text, in order, each as its UTF-8
// bytes. Concatenated they give the text back.
std::vector<std::string> split(std::string_view utf8);

// The first `n` user-perceived characters of UTF-8 text (all of it when it
// has fewer); never cuts a character in two.
std::string prefix(std::string_view utf8, std::size_t n);

// The runs of user-perceived characters between white-space characters, in
// order, none empty. A character is white space when its first code point is
// (Unicode::isWhitespaceOrNewline, the White_Space property), so a space
// carrying a combining mark separates too and the mark goes with it.
std::vector<std::string> splitAtWhitespace(std::string_view utf8);

// Calls `visit(start, end)` with the byte range of each user-perceived
// character of UTF-8 text, in order, until it returns false.
void forEach(std::string_view utf8, const std::function<bool(std::size_t start, std::size_t end)>& visit);

// Whole texts judged character by character with a test of one character
// (Characters::isLetterOrNumber, Characters::isWhitespace, ...).
// True when some character passes; false for the empty text.
bool any(std::string_view utf8, bool (*test)(std::string_view character));
// True when every character passes; true for the empty text.
bool all(std::string_view utf8, bool (*test)(std::string_view character));
// The characters that pass, in order.
std::string filtered(std::string_view utf8, bool (*test)(std::string_view character));

}  // namespace auren::Graphemes
