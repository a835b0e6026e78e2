/*
 * Checks two questions about the text a word fix says was heard: how many words it holds, and
 * whether it stands in a transcript at a given range of words. The count comes from the fix's
 * record or from splitting the heard text at white space, and is absent when it is zero, over the
 * limit or impossible. The fit check needs words and UTF-16 units of the same text, since the word
 * offsets index into those units.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordFixHeard.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace TranscriptWordFixHeardTests {

// The fix's own range of 0 to 1 is only a filler: heardFits takes the range to test as a separate
// argument.
TranscriptWordFix heardAs(std::string heard, std::optional<std::int64_t> heardWords = std::nullopt) {
    return TranscriptWordFix{0, 1, std::move(heard), TranscriptWordFixKind::correction, heardWords, std::nullopt};
}

TEST(TranscriptWordFixHeardWordCount, CountsRecordedOrHeardWordsWithinTheLimit) {
    const std::int64_t any = std::numeric_limits<std::int64_t>::max();
    // A recorded count is bounded by the length of the heard text, so 'ab' can stand for 2 words
    // but not for 3. The limit is inclusive: two words pass a limit of 2 and fail a limit of 1.
    const struct {
        const char* name;
        TranscriptWordFix fix;
        std::int64_t within;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"the words of 'New York'", heardAs("New York"), any, 2},
        {"white space of every kind between words", heardAs(" a\nb\u00A0c "), any, 3},
        {"recorded 3 with 'ab'", heardAs("ab", 3), any, std::nullopt},
        {"recorded 2 with 'ab'", heardAs("ab", 2), any, 2},
        {"recorded counts win over the words", heardAs("New York", 1), any, 1},
        {"limit 1, two words", heardAs("New York"), 1, std::nullopt},
        {"limit 2, two words", heardAs("New York"), 2, 2},
        {"recorded 0", heardAs("ab", 0), any, std::nullopt},
        {"nothing heard", heardAs(""), any, std::nullopt},
        {"only white space heard", heardAs("  "), any, std::nullopt},
        {"limit 0", heardAs("a"), 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(heardWordCount(c.fix, c.within), c.expected) << c.name;
}

TEST(TranscriptWordFixHeardFits, FindsTheHeardTextFromTheFirstToTheLastWordOfTheRange) {
    // "the cat, sat" with the 0+3, cat, 4+4 and sat 9+3.
    const TranscriptSegment segment = testsupport::segment("S", 0, 3, "the cat, sat");
    const auto words = WordTiming::effectiveWords(segment);
    const std::u16string units = UTF16::units(segment.text);
    // The heard text must start inside the first word's span and end inside the last one's. "e ca"
    // covers 2 to 6, starting within 0 to 3 and ending within 4 to 8, so it fits; "the" ends at 3
    // and does not reach the second word.
    const struct {
        const char* name;
        std::string heard;
        HalfOpenRange range;
        bool fits;
    } cases[] = {
        {"one word", "cat", {1, 2}, true},
        {"one word with its comma", "cat,", {1, 2}, true},
        {"first into last word", "the cat", {0, 2}, true},
        {"from inside the first to inside the last", "e ca", {0, 2}, true},
        {"all words", "the cat, sat", {0, 3}, true},
        {"other case", "The cat", {0, 2}, false},
        {"only in a neighbour's span", "cat", {0, 1}, false},
        {"reaching into the next word", "cat, s", {1, 2}, false},
        {"not reaching the last word", "the", {0, 2}, false},
        {"starting after the first word", "cat", {0, 2}, false},
        {"longer than the window", "the cat, sat!", {0, 3}, false},
        {"nothing heard", "", {0, 1}, false},
        {"an empty range", "cat", {1, 1}, false},
        {"past the words", "sat", {2, 4}, false},
        {"a negative range", "the", {-1, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heardFits(heardAs(c.heard), words, c.range, units), c.fits) << c.name;
    }
}

TEST(TranscriptWordFixHeardFits, FindsAnOccurrenceAfterAnEarlierPartialOne) {
    // The heard text first stands partly ("aab" is not "aaab"); the scan must
    // not skip the real occurrence behind it.
    const TranscriptSegment segment = testsupport::segment("S", 0, 2, "aaaab x");
    const auto words = WordTiming::effectiveWords(segment);
    // At 0 the first three units match and the fourth does not; the match at 1 runs to 5, the end
    // of the word.
    EXPECT_TRUE(heardFits(heardAs("aaab"), words, {0, 1}, UTF16::units(segment.text)));
    EXPECT_FALSE(heardFits(heardAs("aaaaab"), words, {0, 1}, UTF16::units(segment.text)));
}

TEST(TranscriptWordFixHeardFits, RefusesWordsOutsideTheTextOrOutOfOrder) {
    const std::u16string units = UTF16::units("ab cd");
    // Offset and length are given apart from the text, so a word can be made that disagrees with
    // the units it points into.
    const auto w = [](std::string text, std::int64_t offset, std::int64_t length) {
        return EffectiveWord{std::move(text), 0, 1, offset, length, false};
    };
    const struct {
        const char* name;
        std::vector<EffectiveWord> words;
        bool fits;
    } cases[] = {
        {"in order", {w("ab", 0, 2), w("cd", 3, 2)}, true},
        {"the last word past the text", {w("ab", 0, 2), w("cd", 3, 5)}, false},
        {"a negative offset", {w("ab", -1, 3), w("cd", 3, 2)}, false},
        {"the last word before the first", {w("ab", 3, 2), w("cd", 0, 2)}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(heardFits(heardAs("ab cd"), c.words, {0, 2}, units), c.fits) << c.name;
    // The word before the range ends after the range's first word starts.
    EXPECT_FALSE(heardFits(heardAs("cd"), {w("ab c", 0, 4), w("cd", 3, 2)}, {1, 2}, units));
}

}  // namespace TranscriptWordFixHeardTests
}  // namespace auren
