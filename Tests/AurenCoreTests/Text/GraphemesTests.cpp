#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren {
namespace GraphemesTests {

const std::string decomposedEte = "E\u0301te\u0301";    // "Été" with combining acute accents

TEST(Graphemes, CountsUserPerceivedCharacters) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {decomposedEte, 3},
        {"\U0001F44D\U0001F3FD", 1},                                  // thumbs up, medium skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},            // family joined by ZWJ
        {"\U0001F1E8\U0001F1E6\U0001F1EB\U0001F1F7", 2},              // two flags
        {"\r\n", 1},
        {"a\U0001F44D\U0001F3FDb", 3},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Graphemes::count(text), expected) << text;
}

TEST(Graphemes, SplitsAndCutsOnlyBetweenCharacters) {
    const std::string text = "e\u0301\U0001F44D\U0001F3FDa";
    EXPECT_EQ(Graphemes::split(text), (std::vector<std::string>{"e\u0301", "\U0001F44D\U0001F3FD", "a"}));
    EXPECT_TRUE(Graphemes::split("").empty());

    EXPECT_EQ(Graphemes::prefix(text, 0), "");
    EXPECT_EQ(Graphemes::prefix(text, 1), "e\u0301");
    EXPECT_EQ(Graphemes::prefix(text, 2), "e\u0301\U0001F44D\U0001F3FD");
    EXPECT_EQ(Graphemes::prefix(text, 3), text);
    EXPECT_EQ(Graphemes::prefix(text, 100), text);
    EXPECT_EQ(Graphemes::prefix("", 5), "");
}

TEST(Graphemes, SplitsAtWhitespaceCharacters) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {" \t\n", {}},
        {"  hello   world ", {"hello", "world"}},
        {"a\u00A0b\u2028c\u0085d", {"a", "b", "c", "d"}},
        {"e\u0301 x", {"e\u0301", "x"}},
        {"a \u0301b", {"a", "b"}},              // a space with a mark is still a space
        {"a\u200Bb", {"a\u200Bb"}},             // zero width space is no white space
        {"\U0001F44D\U0001F3FD ok", {"\U0001F44D\U0001F3FD", "ok"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Graphemes::splitAtWhitespace(text), expected) << text;
}

// A whole text judged character by character: each character by its first
// code point, so a space carrying a combining mark is white space and a
// letter's marks go with it.
TEST(Graphemes, JudgesTextCharacterByCharacter) {
    struct Case {
        std::string text;
        bool blank;           // all white space
        bool letterOrNumber;  // any letter or number
    };
    const std::vector<Case> cases{
        {"", true, false},
        {" \t\n\u00A0\u2028", true, false},
        {" \u0301", true, false},          // a space with a combining mark
        {"\u200B", false, false},          // a zero-width space lacks White_Space
        {"?!", false, false},
        {"\u2014 \u2026", false, false},   // a dash and an ellipsis
        {"  x ", false, true},
        {"\u00BD", false, true},           // a fraction has a numeric type
        {"\u4E94", false, true},           // an ideograph with a numeric value
        {"e\u0301", false, true},
        {"\xFF", false, false},            // ill-formed bytes are neither
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Graphemes::all(c.text, &Characters::isWhitespace), c.blank) << c.text;
        EXPECT_EQ(Graphemes::any(c.text, &Characters::isLetterOrNumber), c.letterOrNumber) << c.text;
    }
}

TEST(Graphemes, FiltersAndVisitsWholeCharacters) {
    EXPECT_EQ(Graphemes::filtered("e\u0301-b\u0327! 4\u00BD", &Characters::isLetterOrNumber), "e\u0301b\u03274\u00BD");
    EXPECT_EQ(Graphemes::filtered("?!", &Characters::isLetterOrNumber), "");

    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    Graphemes::forEach("a\r\n\U0001F44D\U0001F3FDz", [&](std::size_t start, std::size_t end) {
        ranges.emplace_back(start, end);
        return ranges.size() < 3;
    });
    EXPECT_EQ(ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 3}, {3, 11}}));
}

// The boundaries ICU's character break iterator finds in `text`.
std::vector<std::size_t> graphemesICUBoundaries(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    iterator->setText(utext, status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<std::size_t> boundaries;
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next())
        boundaries.push_back(static_cast<std::size_t>(at));
    utext_close(utext);
    return boundaries;
}

std::vector<std::size_t> graphemesBoundaries(const std::string& text) {
    std::vector<std::size_t> boundaries;
    Graphemes::forEach(text, [&](std::size_t, std::size_t end) {
        boundaries.push_back(end);
        return true;
    });
    return boundaries;
}

// Text below U+0300 is split without a break iterator: the same characters
// as ICU finds, for every code point there beside every kind of neighbour
// (line ends, controls, the soft hyphen, pictographs such as the copyright
// sign), and for text just beyond it.
TEST(Graphemes, TextBelowTheCombiningMarksSplitsAsICUSplitsIt) {
    const auto utf8 = [](char32_t codePoint) {
        std::string text;
        if (codePoint < 0x80) {
            text.push_back(static_cast<char>(codePoint));
        } else {
            text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        return text;
    };
    const std::vector<std::string> neighbours = {"a", "\r", "\n", "\r\n", "\t", "\u0085", "\u00AD", "\u00A9",
                                                 "\u00E9", "\u02FF", " ", "\x7F"};
    for (char32_t codePoint = 1; codePoint < 0x300; ++codePoint) {
        for (const auto& neighbour : neighbours) {
            for (const std::string& text : {utf8(codePoint) + neighbour, neighbour + utf8(codePoint),
                                            neighbour + utf8(codePoint) + neighbour}) {
                ASSERT_EQ(graphemesBoundaries(text), graphemesICUBoundaries(text)) << static_cast<int>(codePoint);
            }
        }
    }
    for (const std::string& text : {std::string("caf\u00E9 na\u00EFve\r\n\u00C5se"), std::string("e\u0301t\u00E9"),
                                    std::string("\u00E9\u0300"), std::string("\u02FF\u0300a"),
                                    std::string("\u00E9\u200D\u00E9")}) {
        EXPECT_EQ(graphemesBoundaries(text), graphemesICUBoundaries(text)) << text;
    }
    // Ill-formed text keeps to the iterator's reading of it.
    for (const std::string& text : {std::string("a\xC3"), std::string("\xC1\x81"), std::string("\xC3\xA9\xA9")}) {
        EXPECT_EQ(graphemesBoundaries(text), graphemesICUBoundaries(text)) << text;
    }
}

}  // namespace GraphemesTests
}  // namespace auren
