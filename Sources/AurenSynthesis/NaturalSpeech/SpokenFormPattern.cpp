/*
 * Compiles a regular expression with ICU once, then on each pass clones it, gathers every match of
 * the text, and rebuilds the text from what a callback returns for each match. All offsets are
 * UTF-16 units, the unit ICU counts in, so the text is converted on the way in and back on the way
 * out. Matching ends before the first replacement is asked for, which is why a pass that fails
 * midway can still hand back its input whole. The compiled pattern is only ever cloned here, never
 * run itself.
 */
#include "AurenSynthesis/NaturalSpeech/SpokenFormPattern.hpp"

#include <cstdlib>
#include <limits>
#include <optional>

#include <unicode/ubrk.h>
#include <unicode/uregex.h>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Text/UTF16.hpp"

namespace auren {

namespace {

// A half-open range [start, end) in UTF-16 units. ICU reports -1 for a group that took no part in
// the match, the same value the fields start with.
struct SpokenFormMatchGroup {
    std::int32_t start = -1;
    std::int32_t end = -1;
};

// Whether each UTF-16 offset of the text (0 … length) lies between two
// user-perceived characters.
std::vector<bool> spokenFormCharacterBoundaries(const std::u16string& units) {
    // One entry more than there are units, because a match may end at the length itself. For an
    // empty text, front and back are the same single entry.
    std::vector<bool> boundaries(units.size() + 1, false);
    boundaries.front() = true;
    boundaries.back() = true;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator =
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                  static_cast<std::int32_t>(units.size()), &status);
    if (U_FAILURE(status) || iterator == nullptr) {
        // Without a break iterator, every code point boundary counts.
        for (std::size_t i = 1; i < units.size(); ++i)
            boundaries[i] = !UTF16::isTrailSurrogate(units[i]);
        return boundaries;
    }
    // The iterator yields offsets from 0 up to and including the length, so the index stays in
    // range. For "e" followed by a combining accent it yields 0 and 2; offset 1 stays false, and a
    // match of the bare "e" is later refused.
    for (std::int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
        boundaries[static_cast<std::size_t>(at)] = true;
    ubrk_close(iterator);
    return boundaries;
}

// Any failure other than the two limits falls through to "matching", so the log line still reads
// as a sentence.
const char* spokenFormLimitName(UErrorCode status) {
    return status == U_REGEX_TIME_OUT ? "time" : status == U_REGEX_STACK_OVERFLOW ? "memory" : "matching";
}

}  // namespace

// Defined here so that the header needs only a forward declaration of ICU's type.
void SpokenFormPattern::Closer::operator()(URegularExpression* expression) const { uregex_close(expression); }

SpokenFormPattern::SpokenFormPattern(std::string_view pattern, bool caseInsensitive, Limits limits)
    : pattern_(pattern), limits_(limits) {
    const std::u16string units = UTF16::units(pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    compiled_.reset(uregex_open(reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                                caseInsensitive ? static_cast<std::uint32_t>(UREGEX_CASE_INSENSITIVE) : 0u, &where, &status));
    if (U_FAILURE(status) || !compiled_) {
        Log("speech").fault("The spoken-form pattern %{public}s does not compile (%{public}s at offset %{public}lld).",
                            {pattern_, u_errorName(status), std::to_string(where.offset)});
        std::abort();
    }
}

SpokenFormPattern::~SpokenFormPattern() = default;
SpokenFormPattern::SpokenFormPattern(SpokenFormPattern&&) noexcept = default;
SpokenFormPattern& SpokenFormPattern::operator=(SpokenFormPattern&&) noexcept = default;

std::string SpokenFormPattern::replacing(std::string_view text, const Replacement& replacement) const {
    const std::u16string units = UTF16::units(text);
    // Everything below casts sizes and offsets to ICU's signed 32-bit integers; this bound keeps
    // those casts from overflowing.
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
        Log("speech").error("A text of %{public}lld UTF-16 units is too long for the spoken-form rules; it was left as it is.",
                            {std::to_string(units.size())});
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The clone has its own match position, text and limits, which is what lets this const method
    // run on several threads at once.
    std::unique_ptr<URegularExpression, Closer> run(uregex_clone(compiled_.get(), &status));
    if (U_SUCCESS(status) && run) {
        uregex_setTimeLimit(run.get(), limits_.timeSteps, &status);
        uregex_setStackLimit(run.get(), limits_.stackBytes, &status);
        // ICU keeps a pointer to these units instead of copying them, so `units` must stay alive
        // and unmodified while `run` is in use.
        uregex_setText(run.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                       &status);
    }
    const std::int32_t groupCount = U_SUCCESS(status) ? uregex_groupCount(run.get(), &status) : 0;
    std::vector<std::vector<SpokenFormMatchGroup>> matches;
    // The loop ends both when no match is left and when ICU fails; only the status tells the two
    // apart, so it has to be checked before the matches are used.
    while (U_SUCCESS(status) && uregex_findNext(run.get(), &status)) {
        std::vector<SpokenFormMatchGroup>& groups = matches.emplace_back();
        groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (std::int32_t g = 0; g <= groupCount && U_SUCCESS(status); ++g)
            groups.push_back({uregex_start(run.get(), g, &status), uregex_end(run.get(), g, &status)});
    }
    // Matches found before the failure are dropped too: a half-treated text would be worse for the
    // next rule than an untouched one.
    if (U_FAILURE(status)) {
        Log("speech").error(
            "A spoken-form pattern reached its %{public}s limit on a text of %{public}lld UTF-16 units (%{public}s); "
            "its rule left the text as it was. The pattern: %{public}s",
            {spokenFormLimitName(status), std::to_string(units.size()), u_errorName(status), pattern_});
        return std::string(text);
    }
    if (matches.empty()) return std::string(text);

    const std::vector<bool> boundaries = spokenFormCharacterBoundaries(units);
    // The test for a negative start comes first, since -1 would otherwise be used as an index into
    // the boundaries.
    const auto onBoundaries = [&](const SpokenFormMatchGroup& group) {
        return group.start >= 0 && group.end >= group.start && boundaries[static_cast<std::size_t>(group.start)] &&
               boundaries[static_cast<std::size_t>(group.end)];
    };
    std::u16string result;
    result.reserve(units.size());
    std::size_t cursor = 0;
    std::vector<std::string> texts;
    bool replaced = false;
    for (const auto& groups : matches) {
        // The cursor does not move for a refused match, so its text is copied along with the
        // stretch before the next accepted match, or with the tail.
        if (!onBoundaries(groups.front())) continue;
        replaced = true;
        texts.clear();
        for (const auto& group : groups) {
            texts.push_back(onBoundaries(group)
                                ? UTF16::decoded(std::u16string_view(units).substr(
                                      static_cast<std::size_t>(group.start),
                                      static_cast<std::size_t>(group.end - group.start)))
                                : std::string());
        }
        const auto start = static_cast<std::size_t>(groups.front().start);
        // Copies the text between the last accepted match and this one. In "5 km away" with a
        // match at 2 to 4, this appends "5 ", the replacement follows, the cursor becomes 4, and
        // the tail " away" is added after the loop.
        result.append(units, cursor, start - cursor);
        // The inserted words are not searched again in this pass, as all matches were found on the
        // original text.
        result += UTF16::units(replacement(texts));
        cursor = static_cast<std::size_t>(groups.front().end);
    }
    // When every match was refused, the caller's own bytes are returned, not a copy that went
    // through UTF-16 and back.
    if (!replaced) return std::string(text);
    result.append(units, cursor, std::u16string::npos);
    return UTF16::decoded(result);
}

}  // namespace auren
