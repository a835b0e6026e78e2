/*
 * Tests how two words are compared by letters, by sound and by prefix. Features holds the forms
 * derived from a word once, and the comparisons weigh edit distance against keys that stand for
 * its sound. isClose is the lenient test, isVariant the stricter one, and changesPolarity looks
 * for a prefix that alters the meaning of a shared stem. Several pairs appear in more than one
 * table to show where the tests part ways.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordFeatures.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren {
namespace WordFeaturesTests {

using SpokenWords::Features;

std::size_t distance(const char* a, const char* b) {
    // Splitting into graphemes first makes an accented letter one unit, however many bytes it
    // takes.
    return SpokenWords::editDistance(Graphemes::split(a), Graphemes::split(b));
}

TEST(WordFeatures, FeaturesOfAWord) {
    const Features its("It\u2019s");
    EXPECT_EQ(its.letters, "its");
    EXPECT_EQ(its.spelling, "it's");
    EXPECT_EQ(its.characters, (std::vector<std::string>{"i", "t", "s"}));
    // The sound key writes the vowel as "a", whichever it was. That is how "cat" and "cut" come to
    // share the key "kat" further down.
    EXPECT_EQ(its.sound, "ats");
    const Features ete("\u00c9t\u00e9");
    EXPECT_EQ(ete.letters, "ete");
    EXPECT_EQ(ete.spelling, "\u00e9t\u00e9");
    EXPECT_EQ(Features("!?").letters, "");
    EXPECT_EQ(Features("!?").sound, "");
}

TEST(WordFeatures, EditDistance) {
    EXPECT_EQ(distance("", "abc"), 3u);
    EXPECT_EQ(distance("abc", ""), 3u);
    EXPECT_EQ(distance("saturday", "sunday"), 3u);
    // Two edits: take the "f" from the front and add an "n" at the end.
    EXPECT_EQ(distance("flaw", "lawn"), 2u);
    EXPECT_EQ(distance("ab", "ba"), 2u);  // no transpositions
    // The first letters look alike but are encoded differently, so they count as one substitution.
    // The distance does not normalise its input.
    EXPECT_EQ(distance("e\u0301t\u00e9", "\u00e9t\u00e9"), 1u) << "characters, not bytes, are compared";
}

TEST(WordFeatures, IsClose) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<std::string_view> language;
        bool close;
    };
    // There are several ways to be close, and one is enough: equal letters, a listed homophone
    // pair, equal sound keys, or a small enough distance together with equal rough keys. The rough
    // key has no vowels, "kt" for "cat", and does not tell "b" from "p". An accepted distance
    // alone is not sufficient, as "cat" and "cap" show.
    const Case cases[] = {
        {"Hello", "hello!", std::nullopt, true},       // same letters
        {"their", "they\u2019re", "en", true},         // listed homophones
        {"big", "pig", std::nullopt, true},            // distance 1 of 3, rough keys equal
        {"cat", "cap", std::nullopt, false},           // rough keys kt and kp differ
        {"a", "b", std::nullopt, false},               // distance 1 exceeds half of length 1
        {"!", "?", std::nullopt, true},                // both letters forms empty
        {"!", "a", std::nullopt, false},
        {"knight", "night", std::nullopt, true},       // equal sound keys
        {"verre", "vers", "fr", true},
        {"tent", "dent", std::nullopt, true},
        {"photograph", "telegraph", std::nullopt, false},  // too many letters differ
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenWords::isClose(c.a, c.b, c.language), c.close) << c.a << " / " << c.b;
}

TEST(WordFeatures, IsVariant) {
    struct Case {
        const char* word;
        const char* of;
        bool variant;
    };
    // m is the length of the longer word, 6 for "night" and "knight". "big" and "pig" pass isClose
    // but fail here, because this test compares the full sound keys instead of the rough ones.
    const Case cases[] = {
        {"colour", "color", true},  // kalar and kalar, distance 1
        {"cat", "cut", true},       // kat and kat, distance 1, m 3
        {"night", "knight", true},  // same key, distance 1, m 6
        {"wright", "right", true},  // listed homophones
        {"big", "pig", false},      // sound keys differ
        {"!", "?", true},           // equal, empty letters
        {"an", "in", true},         // m below 3 counts as 2: one edit allowed
        {"organise", "organize", true},
        {"sun", "son", true},
        {"queue", "cue", true},       // listed homophones
        {"mcdonald", "macdonnell", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokenWords::isVariant(c.word, c.of, "en"), c.variant) << c.word << " / " << c.of;
        // The overload for prepared features must agree with the one for plain words, so a caller
        // can build Features once and reuse them.
        EXPECT_EQ(SpokenWords::isVariant(Features(c.word), Features(c.of), "en"), c.variant) << c.word;
    }
}

TEST(WordFeatures, ChangesPolarity) {
    struct Case {
        const char* a;
        const char* b;
        bool changes;
    };
    // The order of the two words does not matter, and both may carry a prefix, as in "unable" and
    // "enable". A prefix on one side is not always enough: "undo" against "do" is expected to be
    // false. "désordre" appears with composed and with combining accents, which must give the same
    // answer.
    const Case cases[] = {
        {"unable", "able", true},          {"able", "unable", true},      {"unable", "enable", true},
        {"dislike", "like", true},         {"impossible", "possible", true}, {"nonstop", "stop", true},
        {"misread", "read", true},         {"inform", "form", true},      {"d\u00e9sordre", "ordre", true},
        {"de\u0301sordre", "ordre", true}, {"undo", "do", false},         {"unhappy", "unhappy", false},
        {"happy", "sad", false},           {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenWords::changesPolarity(c.a, c.b), c.changes) << c.a << " / " << c.b;
}

}  // namespace WordFeaturesTests
}  // namespace auren
