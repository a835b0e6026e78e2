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

// Rules that judge text "per character" look at each user-perceived
// character's first code point (Unicode::firstScalar).
// True when some character's first code point passes `test`.
bool any(std::string_view utf8, bool (*test)(char32_t));
// The characters whose first code point passes `test`, in order.
std::string filtered(std::string_view utf8, bool (*test)(char32_t));
// True when no character is anything but white space or a line break
// (Unicode::isWhitespaceOrNewline); the empty text is blank.
bool isBlank(std::string_view utf8);
// True when some character is a letter (Alphabetic) or a number (any
// numeric type).
bool hasLetterOrNumber(std::string_view utf8);

}  // namespace auren::Graphemes
