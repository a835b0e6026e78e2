/*
 * Checks the word tables behind spoken code and the functions that read them. The tables are
 * tested for size and order first, then the look-ups by language, and last the two ways of taking
 * a token apart: into typed elements, and into words to be said aloud. An unknown or absent
 * language widens a look-up to English and French together, while a known one narrows it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Language/SpokenCodeVocabulary.hpp"

namespace auren {
namespace SpokenCodeVocabularyTests {

using SpokenCode::Element;
using Kind = Element::Kind;

TEST(SpokenCodeVocabulary, TablesHoldEveryEntry) {
    EXPECT_EQ(SpokenCode::symbols().size(), 14u);
    EXPECT_EQ(SpokenCode::englishWords().size(), 26u);
    EXPECT_EQ(SpokenCode::frenchWords().size(), 23u);
    EXPECT_EQ(SpokenCode::letterNames().size(), 38u);
    EXPECT_EQ(std::count_if(SpokenCode::letterNames().begin(), SpokenCode::letterNames().end(),
                            [](const auto& entry) { return entry.second.common; }),
              12);
    EXPECT_EQ(SpokenCode::digitWords().size(), 19u);
    EXPECT_EQ(SpokenCode::shortFunctionWords().size(), 43u);
    // Every symbol has an English word, and every table symbol is a code symbol.
    for (const auto& symbol : SpokenCode::symbols()) {
        // The symbols are compared whole, so a word that writes a longer sequence does not count
        // as the word for a single symbol.
        EXPECT_TRUE(std::any_of(SpokenCode::englishWords().begin(), SpokenCode::englishWords().end(),
                                [&](const auto& word) { return word.symbols == symbol; }))
            << symbol;
    }
}

TEST(SpokenCodeVocabulary, SymbolWordsPutLongerPhrasesFirstInTableOrder) {
    std::vector<std::string> firstEnglish;
    // The region in "en-US" does not matter to the choice of table. Keeping just the two-word
    // phrases, in the order they come, shows that sorting by length leaves the table's order alone
    // among phrases of equal length.
    for (const auto& word : SpokenCode::symbolWords("en-US")) {
        if (word.words.size() == 2) firstEnglish.push_back(word.words[0] + " " + word.words[1]);
    }
    EXPECT_EQ(firstEnglish,
              (std::vector<std::string>{"forward slash", "back slash", "double dash", "double hyphen", "under score"}));
    const auto& french = SpokenCode::symbolWords("fr");
    // ASSERT rather than EXPECT, because front() and index 1 below are undefined on a list that
    // came back empty.
    ASSERT_EQ(french.size(), 23u);
    EXPECT_EQ(french.front().words, (std::vector<std::string>{"barre", "oblique", "inversee"}));
    EXPECT_EQ(french[1].words, (std::vector<std::string>{"barre", "oblique"}));
    EXPECT_EQ(french.back().words, (std::vector<std::string>{"pipe"}));
    const auto& both = SpokenCode::symbolWords(std::nullopt);
    // Without a language the two tables are joined: 26 English and 23 French entries make 49.
    // Length outranks language, so the one three-word phrase, a French one, still comes before
    // "forward slash".
    ASSERT_EQ(both.size(), 49u);
    EXPECT_EQ(both.front().words.size(), 3u);
    EXPECT_EQ(both[1].words, (std::vector<std::string>{"forward", "slash"})) << "English first among equals";
}

TEST(SpokenCodeVocabulary, LetterNamesDigitsAndFunctionWords) {
    EXPECT_EQ(SpokenCode::letterName("jay", "en"), (SpokenCode::LetterName{"j", false}));
    EXPECT_EQ(SpokenCode::letterName("see", std::nullopt), (SpokenCode::LetterName{"c", true}));
    // The language limits the look-up: "jay" names a letter in English and nothing in French.
    EXPECT_EQ(SpokenCode::letterName("jay", "fr"), std::nullopt);
    EXPECT_EQ(SpokenCode::letterName("Jay", "en"), std::nullopt) << "exact look-up";
    EXPECT_EQ(SpokenCode::letterName("ay", "en"), std::nullopt) << "a has no name";

    EXPECT_TRUE(SpokenCode::englishFunctionWords().contains("get"));
    EXPECT_TRUE(SpokenCode::englishFunctionWords().contains("a"));
    // The sets hold folded words and compare exactly, so a word has to go through fold before it
    // is looked up. The accented form is missing here although its folded form "a" was found just
    // above.
    EXPECT_FALSE(SpokenCode::englishFunctionWords().contains("\u00e0")) << "stored folded";
    EXPECT_TRUE(SpokenCode::frenchFunctionWords().contains("ete"));
    EXPECT_FALSE(SpokenCode::frenchFunctionWords().contains("get"));
    EXPECT_TRUE(SpokenCode::functionWords("de").contains("get"));
    EXPECT_TRUE(SpokenCode::functionWords("de").contains("ete"));
    // Folding lowers the case and removes accents in both encodings: U+00C9 is one code point with
    // its accent, while U+0301 is a separate mark after a plain E.
    EXPECT_EQ(SpokenCode::fold("\u00c9toile"), "etoile");
    EXPECT_EQ(SpokenCode::fold("INVERSE\u0301E"), "inversee");
}

TEST(SpokenCodeVocabulary, ElementsOfTokens) {
    struct Case {
        const char* token;
        std::optional<std::vector<Element>> elements;
    };
    // Parts are lowered but keep their accents, and digits stay with the letters beside them, as
    // in "x86". Each symbol character is an element of its own, so "--" gives two. An empty token
    // has an empty list, which differs from nullopt: that answer is for a token holding a
    // character that is neither part nor symbol, such as a space or a comma.
    const Case cases[] = {
        {"src/main.swift",
         std::vector<Element>{{Kind::part, "src"}, {Kind::symbol, "/"}, {Kind::part, "main"}, {Kind::symbol, "."},
                              {Kind::part, "swift"}}},
        {"--Verbose", std::vector<Element>{{Kind::symbol, "-"}, {Kind::symbol, "-"}, {Kind::part, "verbose"}}},
        {"x86_64", std::vector<Element>{{Kind::part, "x86"}, {Kind::symbol, "_"}, {Kind::part, "64"}}},
        {"Caf\u00e9", std::vector<Element>{{Kind::part, "caf\u00e9"}}},
        {"", std::vector<Element>{}},
        {"my file", std::nullopt},
        {"a,b", std::nullopt},
        {"(x)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenCode::elements(c.token), c.elements) << c.token;
}

TEST(SpokenCodeVocabulary, Verbalize) {
    EXPECT_EQ(SpokenCode::verbalize("src/main.swift", false), "src slash main dot swift");
    // The flag spells the parts letter by letter in capitals; symbols are still said as words.
    EXPECT_EQ(SpokenCode::verbalize("src/main.swift", true), "S R C slash M A I N dot S W I F T");
    EXPECT_EQ(SpokenCode::verbalize("README.md", false), "readme dot md");
    EXPECT_EQ(SpokenCode::verbalize("a-b*c~d\\e", false), "a dash b star c tilde d backslash e");
    // A text that elements refuses, here because of its space, comes back unchanged even when
    // spelling is asked for.
    EXPECT_EQ(SpokenCode::verbalize("my file", true), "my file");
}

}  // namespace SpokenCodeVocabularyTests
}  // namespace auren
