/*
 * Checks the two ways WordTiming::effectiveWords fills in a segment's words. Words that already
 * have times are passed on as they are; otherwise the text is split by whitespaceTokens and the
 * words share the segment's time equally, marked as estimated. Offsets and lengths count UTF-16
 * units of the segment's text in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {
namespace WordTimingTests {

TranscriptSegment segment(double start, double end, std::string text, std::vector<TimedWord> words = {}) {
    TranscriptSegment s;
    s.id = "s1";
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    s.words = std::move(words);
    return s;
}

TEST(WordTiming, TimedWordsPassThroughUnchecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Reversed times, NaN and offsets outside the empty text all come through, so a caller must
    // not rely on the order or range of these values.
    const auto words = WordTiming::effectiveWords(segment(
        0, 1, "", {{"hello", 2.0, 1.0, 40, 5, 0.9}, {"x", nan, nan, -3, 1, std::nullopt}}));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (EffectiveWord{"hello", 2.0, 1.0, 40, 5, false}));
    // NaN is unequal to itself, so this word cannot be compared as a whole like the first one.
    EXPECT_TRUE(std::isnan(words[1].start) && std::isnan(words[1].end));
    EXPECT_EQ(words[1].utf16Offset, -3);
    EXPECT_FALSE(words[1].estimated);
}

TEST(WordTiming, EstimatesWordsSharingTheSegmentTimeByCount) {
    EXPECT_TRUE(WordTiming::effectiveWords(segment(0, 1, "")).empty());
    EXPECT_TRUE(WordTiming::effectiveWords(segment(0, 1, " \t\n \r\n")).empty());

    // Three words over 3 s get 1 s each, whatever their length. The double space still counts in
    // the offset, so "c" starts at 5.
    EXPECT_EQ(WordTiming::effectiveWords(segment(10, 13, "a b  c")),
              (std::vector<EffectiveWord>{{"a", 10, 11, 0, 1, true}, {"b", 11, 12, 2, 1, true},
                                          {"c", 12, 13, 5, 1, true}}));

    // At least 0.01 s a word, also for a segment without length or a
    // reversed one: the words run past the segment's end.
    for (const double end : {5.0, 4.0}) {
        const auto words = WordTiming::effectiveWords(segment(5, end, "one two three"));
        ASSERT_EQ(words.size(), 3u);
        EXPECT_DOUBLE_EQ(words[0].start, 5.0);
        EXPECT_DOUBLE_EQ(words[1].start, 5.01);
        EXPECT_DOUBLE_EQ(words[2].end, 5.03);
    }
}

TEST(WordTiming, TokensCountWholeCharactersInUTF16Units) {
    struct Case {
        std::string text;
        std::vector<WordTiming::Token> tokens;
    };
    // The emoji and its skin tone take two units each, which makes 5 with the "!". The combining
    // accent adds a unit to "café", and the "\r\n" is two units, so "hiver" starts at 5.
    const std::vector<Case> cases{
        {"  lead trail  ", {{"lead", 2, 4}, {"trail", 7, 5}}},
        // A thumbs-up with a skin tone: two scalars outside the basic plane.
        {"ok \U0001F44D\U0001F3FD!", {{"ok", 0, 2}, {"\U0001F44D\U0001F3FD!", 3, 5}}},
        {"cafe\u0301 x", {{"cafe\u0301", 0, 5}, {"x", 6, 1}}},
        // A no-break space separates, a zero-width space does not.
        {"a\u00A0b\u200Bc", {{"a", 0, 1}, {"b\u200Bc", 2, 3}}},
        {"\u00E9t\u00E9\r\nhiver", {{"\u00E9t\u00E9", 0, 3}, {"hiver", 5, 5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(WordTiming::whitespaceTokens(c.text), c.tokens) << c.text;
}

}  // namespace WordTimingTests
}  // namespace auren
