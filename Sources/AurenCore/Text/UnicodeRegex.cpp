/*
 * Runs ICU regular expressions over UTF-8 text and reports matches in both UTF-16 and UTF-8
 * positions. The constructor compiles the pattern once, and each matching call builds its own
 * Search, which holds the converted text, its offset table and a matcher. Bounds found by the
 * matcher are UTF-16 and are turned into byte ranges to cut the group text from the caller's
 * string.
 */
#include "AurenCore/Text/UnicodeRegex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

uint32_t flags(const UnicodeRegex::Options& options) {
    uint32_t result = 0;
    if (options.caseInsensitive) result |= UREGEX_CASE_INSENSITIVE;
    if (options.allowCommentsAndWhitespace) result |= UREGEX_COMMENTS;
    if (options.ignoreMetacharacters) result |= UREGEX_LITERAL;
    if (options.dotMatchesLineSeparators) result |= UREGEX_DOTALL;
    if (options.anchorsMatchLines) result |= UREGEX_MULTILINE;
    return result;
}

// The matcher over one text, with the text's offset table.
struct Search {
    // The matcher refers to this string instead of copying it. Being declared first, it is built
    // before the matcher and destroyed after it.
    icu::UnicodeString subject;
    TextOffsets offsets;
    std::unique_ptr<icu::RegexMatcher> matcher;

    Search(const icu::RegexPattern& pattern, std::string_view utf8, std::optional<UTF16Range> within)
        : subject(toUnicode(utf8)), offsets(utf8) {
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(pattern.matcher(subject, status));
        if (U_FAILURE(status) || !matcher)
            throw AurenError::unavailable("The regular expression could not be run on this text.");
        if (within) {
            const auto length = static_cast<std::size_t>(subject.length());
            // Clamping keeps the region inside the text, since ICU rejects bounds beyond it:
            // location 8 with length 5 in a text of 10 units becomes 8 to 10. Reported positions
            // still count from the start of the whole text, but by ICU's default "^" and "$" match
            // at the region's ends.
            const std::size_t start = std::min(within->location.value, length);
            const std::size_t end = std::min(within->location.value + within->length, length);
            matcher->region(static_cast<int64_t>(start), static_cast<int64_t>(end), status);
        }
    }

    // Needs a successful find just before it and the same utf8 the Search was built from, as the
    // byte ranges index into that text.
    UnicodeRegex::Match current(std::string_view utf8) const {
        UnicodeRegex::Match match;
        const int32_t count = matcher->groupCount();
        match.groups.reserve(static_cast<std::size_t>(count) + 1);
        for (int32_t g = 0; g <= count; ++g) {
            // Fresh for each group, because ICU calls do nothing once their status holds a
            // failure.
            UErrorCode status = U_ZERO_ERROR;
            const int32_t start = matcher->start(g, status);
            const int32_t end = matcher->end(g, status);
            if (U_FAILURE(status) || start < 0) {
                // A group that took no part in the match still gets an entry, so that the index in
                // groups stays the group number, with 0 for the whole match.
                match.groups.emplace_back();
                continue;
            }
            // For "1" in "é1" the range is location 1, length 1 in UTF-16, and location 2, length
            // 1 in bytes.
            const UTF16Range range{UTF16Offset{static_cast<std::size_t>(start)}, static_cast<std::size_t>(end - start)};
            // Match bounds always fall on code point boundaries.
            const UTF8Range bytes = offsets.utf8(range).value_or(UTF8Range{});
            match.groups.push_back(UnicodeRegex::Group{
                range, bytes, std::string(utf8.substr(bytes.location.value, bytes.length))});
        }
        return match;
    }
};

}  // namespace

UnicodeRegex::UnicodeRegex(std::string_view pattern) : UnicodeRegex(pattern, Options{}) {}

UnicodeRegex::UnicodeRegex(std::string_view pattern, Options options) : pattern_(pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    compiled_.reset(icu::RegexPattern::compile(toUnicode(pattern), flags(options), where, status));
    if (U_FAILURE(status) || !compiled_)
        throw AurenError::invalidInput("The regular expression \"" + pattern_ + "\" is not valid (" +
                                       u_errorName(status) + " at offset " + std::to_string(where.offset) + ").");
}

UnicodeRegex::~UnicodeRegex() = default;
UnicodeRegex::UnicodeRegex(UnicodeRegex&&) noexcept = default;
UnicodeRegex& UnicodeRegex::operator=(UnicodeRegex&&) noexcept = default;

// Each find goes on after the previous match and steps past an empty one, so the loop ends. An ICU
// error also ends it, and the matches found so far are returned.
std::vector<UnicodeRegex::Match> UnicodeRegex::matches(std::string_view utf8, std::optional<UTF16Range> within) const {
    Search search(*compiled_, utf8, within);
    std::vector<Match> found;
    UErrorCode status = U_ZERO_ERROR;
    while (search.matcher->find(status) && U_SUCCESS(status)) found.push_back(search.current(utf8));
    return found;
}

std::optional<UnicodeRegex::Match> UnicodeRegex::firstMatch(std::string_view utf8,
                                                            std::optional<UTF16Range> within) const {
    Search search(*compiled_, utf8, within);
    UErrorCode status = U_ZERO_ERROR;
    if (search.matcher->find(status) && U_SUCCESS(status)) return search.current(utf8);
    return std::nullopt;
}

bool UnicodeRegex::matchesEntirely(std::string_view utf8) const {
    Search search(*compiled_, utf8, std::nullopt);
    UErrorCode status = U_ZERO_ERROR;
    // Unlike find, this must cover the whole text: the pattern "a" does not match "ab".
    const bool whole = search.matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

std::string UnicodeRegex::replacingMatches(std::string_view utf8, std::string_view replacement) const {
    Search search(*compiled_, utf8, std::nullopt);
    UErrorCode status = U_ZERO_ERROR;
    // In the replacement, "$1" or "${name}" inserts a group and a backslash makes the next
    // character literal. The result comes from the converted text, so ill-formed bytes outside the
    // matches return as U+FFFD.
    const icu::UnicodeString replaced = search.matcher->replaceAll(toUnicode(replacement), status);
    if (U_FAILURE(status))
        throw AurenError::invalidInput("The replacement \"" + std::string(replacement) +
                                       "\" names a group that the regular expression does not have.");
    std::string result;
    replaced.toUTF8String(result);
    return result;
}

std::size_t UnicodeRegex::groupCount() const {
    UErrorCode status = U_ZERO_ERROR;
    // A matcher without text is enough to read the count, which leaves out group 0.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(status));
    return U_SUCCESS(status) && matcher ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

std::optional<std::size_t> UnicodeRegex::groupIndex(std::string_view name) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t index = compiled_->groupNumberFromName(name.data(), static_cast<int32_t>(name.size()), status);
    if (U_FAILURE(status) || index < 0) return std::nullopt;
    return static_cast<std::size_t>(index);
}

std::string UnicodeRegex::escaped(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Letters and digits stay bare because a backslash would give many of them a meaning, as
        // in "\d". Bytes from 0x80 up are parts of longer characters that a backslash would split.
        // "a.b" becomes "a\.b".
        if (!plain && static_cast<unsigned char>(c) < 0x80) result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

}  // namespace auren
