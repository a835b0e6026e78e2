#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"

namespace auren::AIFixGuard {

// A text as the reply guard compares it: its words (the word pattern), the
// gaps around them, and per word whether it is structured, a name, or frozen
// by a taught or protected correction. gaps[0], raw[0], gaps[1], ...,
// raw[n-1], gaps[n] joined give the text back exactly; a text without words
// has one gap, the whole text.
struct Tokens {
    enum class Frozen { taught, protectedPhrase };

    std::vector<std::string> raw;    // each word as written
    std::vector<std::string> words;  // spelling forms
    std::vector<std::string> gaps;
    std::vector<bool> structured;    // inner capital, digit, symbol or hyphen in its token
    std::vector<bool> names;
    std::vector<std::optional<Frozen>> frozen;

    Tokens() = default;
    // `midSentence` false: the first word starts a sentence.
    Tokens(std::string_view text, std::optional<std::string_view> language, bool midSentence);

    // `range` is one word's bytes within `text`. Structured: a character after
    // its first is upper case, or its token has symbols.
    static bool isStructured(UTF8Range range, std::string_view text);
    // The word's white-space-delimited token, without its opening and closing
    // marks, holds a number character, a symbol (@ / \ . _ # $ % & = + ~ ` < >
    // | * ^ ( ) [ ] { } : ; ! ?) or a hyphen.
    static bool hasSymbols(UTF8Range range, std::string_view text);

    // The guard's symbol characters (28) and hyphens (4).
    static bool isSymbol(char32_t c);
    static bool isHyphen(char32_t c);

    bool operator==(const Tokens&) const = default;
};

}  // namespace auren::AIFixGuard
