#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace auren {

// How a message quotes what a user typed or named (an argument, a path, a
// locale): at most the first `shownInputLimit` characters (code points),
// then "…" when there were more, with every control character written as an
// escape ("\n", "\t", "\r", "\x1B", "\u{9B}") and every byte that is not
// UTF-8 as "\xNN", so a long argument or an escape sequence never reaches a
// terminal whole.
inline constexpr std::size_t shownInputLimit = 80;
std::string shownInput(std::string_view text);

// A path, or a whole message, for a terminal: the same escapes, nothing cut
// (a path is bounded by the system's own limit), and line feeds kept as they
// are.
std::string withoutControlCharacters(std::string_view text);

}  // namespace auren
