/*
 * Maps the words of a turn onto its shown text, and a text position back onto a word. A cursor
 * walks forward through the text as each word is found, so the ranges come out ascending and
 * without overlap. The lookup by position depends on that order. All offsets count UTF-16 code
 * units, the unit ICU strings use, although words and text arrive as UTF-8.
 */
#include "AurenMeeting/Workspace/Review/Turns/ReviewWordRanges.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <memory>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::ReviewWordRanges {

namespace {

// The root collator at primary strength: letters compare without their case
// and diacritics. Absent when ICU cannot open it (then only the literal
// search runs).
std::unique_ptr<icu::Collator> primaryCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::PRIMARY);
    return collator;
}

// A match in code units: `loosely` gives its location within the window it searched, and `ranges`
// turns that into a location in the whole text.
struct Found {
    std::int32_t location = 0;
    std::int32_t length = 0;
};

// Both strings must be non-empty, since ICU refuses an empty pattern or text; `ranges` skips such
// words before calling. The search refers to the buffers and the collator without copying them, so
// they have to outlive it.
std::optional<Found> loosely(const icu::UnicodeString& word, const icu::UnicodeString& window,
                             const icu::Collator& collator) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollator* handle = collator.toUCollator();
    std::unique_ptr<UStringSearch, decltype(&usearch_close)> search(
        usearch_openFromCollator(word.getBuffer(), word.length(), window.getBuffer(), window.length(), handle, nullptr,
                                 &status),
        &usearch_close);
    if (U_FAILURE(status) || !search) return std::nullopt;
    const std::int32_t at = usearch_first(search.get(), &status);
    if (U_FAILURE(status) || at == USEARCH_DONE) return std::nullopt;
    // The matched length can differ from the word's: a one-unit "é" can match "e" plus a combining
    // accent, which is two units.
    return Found{at, usearch_getMatchedLength(search.get())};
}

}  // namespace

std::vector<std::optional<UTF16Range>> ranges(const std::vector<std::string>& words, const std::string& text) {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    const std::int32_t length = units.length();
    const std::unique_ptr<icu::Collator> collator = primaryCollator();
    std::vector<std::optional<UTF16Range>> result;
    result.reserve(words.size());
    std::int32_t cursor = 0;
    for (const std::string& each : words) {
        const icu::UnicodeString word = icu::UnicodeString::fromUTF8(Unicode::trimmedWhitespace(each));
        // The empty result keeps `result` index for index in step with `words`, and the cursor
        // test keeps `span` below positive.
        if (word.isEmpty() || cursor >= length) {
            result.emplace_back();
            continue;
        }
        // With the cursor at 10 in a text of 100 units, a word of 5 gets min(5 + 40, 90) = 45
        // units, so it must start at 50 or earlier to fit whole. The sum is made in 64 bits so
        // that it cannot overflow.
        const auto span = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{word.length()} + std::int64_t{slack}, length - cursor));
        std::optional<Found> found;
        // An exact match wins even over an earlier loose one: "Is" in "is this Is" is found at 8,
        // not at 0.
        if (const std::int32_t at = units.indexOf(word, cursor, span); at >= 0) {
            found = Found{at, word.length()};
        } else if (collator) {
            const icu::UnicodeString window(units, cursor, span);
            if (auto loose = loosely(word, window, *collator)) found = Found{cursor + loose->location, loose->length};
        }
        // The cursor stays where it is after a miss, so the next word is looked for from the same
        // place.
        if (!found || found->length == 0) {
            result.emplace_back();
            continue;
        }
        result.push_back(UTF16Range{UTF16Offset{static_cast<std::size_t>(found->location)},
                                    static_cast<std::size_t>(found->length)});
        cursor = found->location + found->length;
    }
    return result;
}

// A position between two words belongs to the earlier one. With words starting at 3 and 9,
// position 1 gives index 0 (the fallback to `first`), 8 gives 0 and 9 gives 1.
std::optional<std::size_t> word(std::size_t position, const std::vector<std::optional<UTF16Range>>& ranges) {
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (!ranges[i]) continue;
        if (!first) first = i;
        // Stopping here is right only because the locations ascend; `first` is set before the test
        // so that the fallback exists.
        if (ranges[i]->location.value > position) break;
        last = i;
    }
    return last ? last : first;
}

}  // namespace auren::ReviewWordRanges
