#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace auren {

// A compiled regular expression with ICU's semantics (lookbehind, \p{L},
// \p{Nd}, case-insensitive matching over Unicode). Matches are reported in
// UTF-16 code units, as records store them, together with their UTF-8 byte
// ranges and text. Immutable once made: one instance may be shared by any
// number of threads, so rule tables compile their patterns once.
class UnicodeRegex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool allowCommentsAndWhitespace = false;
        bool ignoreMetacharacters = false;  // the pattern is literal text
        bool dotMatchesLineSeparators = false;
        bool anchorsMatchLines = false;
    };

    // One group of a match (group 0 is the whole match).
    struct Group {
        UTF16Range range;
        UTF8Range utf8Range;
        std::string text;
        bool operator==(const Group&) const = default;
    };

    struct Match {
        // Index 0 is the whole match; a group that took no part is empty.
        std::vector<std::optional<Group>> groups;

        const Group& whole() const { return *groups.front(); }
        UTF16Range range() const { return whole().range; }
        UTF8Range utf8Range() const { return whole().utf8Range; }
        const std::string& text() const { return whole().text; }
        const std::optional<Group>& group(std::size_t index) const { return groups.at(index); }
    };

    // Throws AurenError::invalidInput when the pattern does not compile.
    explicit UnicodeRegex(std::string_view pattern);
    UnicodeRegex(std::string_view pattern, Options options);
    ~UnicodeRegex();

    UnicodeRegex(UnicodeRegex&&) noexcept;
    UnicodeRegex& operator=(UnicodeRegex&&) noexcept;

    // Every non-overlapping match, left to right, searching only `within`
    // (UTF-16 units) when given; its bounds act as the text's ends for
    // anchors, lookbehind and lookahead.
    std::vector<Match> matches(std::string_view utf8, std::optional<UTF16Range> within = std::nullopt) const;
    std::optional<Match> firstMatch(std::string_view utf8, std::optional<UTF16Range> within = std::nullopt) const;
    bool isMatched(std::string_view utf8) const { return firstMatch(utf8).has_value(); }

    // Whether the whole text matches the pattern.
    bool matchesEntirely(std::string_view utf8) const;

    // The text with every match replaced by `replacement`, in which "$1" and
    // "${name}" stand for groups and "\$" for a dollar sign.
    std::string replacingMatches(std::string_view utf8, std::string_view replacement) const;

    // The number of capture groups, and the index of a named group.
    std::size_t groupCount() const;
    std::optional<std::size_t> groupIndex(std::string_view name) const;

    const std::string& pattern() const { return pattern_; }

    // `text` as a pattern that matches it literally: every ASCII character
    // other than a letter or a digit is escaped with a backslash.
    static std::string escaped(std::string_view text);

private:
    std::string pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
};

}  // namespace auren
