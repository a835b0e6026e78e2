/*
 * Pins the English and French word tables and the functions that draw a word's meaning from them.
 * A word is first brought to a normal form, then looked up in the tables its language selects, and
 * the results meet in Meaning, which joins kinds, a person and a number. Most cases come in pairs
 * that differ only in language, since a word may carry meaning in one and none in the other. The
 * tables are shared: the selecting functions hand out references to them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Language/SpokenWords.hpp"

namespace auren {
namespace SpokenWordsTests {

using Strings = std::vector<std::string>;

TEST(SpokenWords, TablesHaveTheirStatedSizes) {
    EXPECT_EQ(SpokenWords::englishStopWords().size(), 168u);
    EXPECT_EQ(SpokenWords::frenchStopWords().size(), 104u);
    // 168 English and 104 French entries make 272, so the joined table loses none of them.
    EXPECT_EQ(SpokenWords::allStopWords().size(), 272u);
    EXPECT_EQ(SpokenWords::englishNegations().size(), 31u);
    EXPECT_EQ(SpokenWords::frenchNegations().size(), 12u);
    EXPECT_EQ(SpokenWords::englishQuantities().size(), 63u);
    EXPECT_EQ(SpokenWords::frenchQuantities().size(), 33u);
    EXPECT_EQ(SpokenWords::englishModals().size(), 10u);
    EXPECT_EQ(SpokenWords::englishAuxiliaries().size(), 13u);
    EXPECT_EQ(SpokenWords::units().size(), 39u);
    EXPECT_EQ(SpokenWords::frenchModals().size(), 22u);
    EXPECT_EQ(SpokenWords::englishNumbers().size(), 32u);
    EXPECT_EQ(SpokenWords::frenchNumbers().size(), 31u);
    EXPECT_EQ(SpokenWords::englishPersons().size(), 56u);
    EXPECT_EQ(SpokenWords::frenchPersons().size(), 48u);
}

TEST(SpokenWords, LookUpsCompareAsCanonicalEquivalents) {
    // The accents are separate combining marks here, so the bytes differ from those of the
    // composed spelling. A comparison by bytes would miss one of the two forms.
    EXPECT_TRUE(SpokenWords::contains(SpokenWords::frenchStopWords(), "e\u0301te\u0301"));
    EXPECT_EQ(SpokenWords::lookUp(SpokenWords::frenchPersons(), "no\u0302tre"), "nous");
}

TEST(SpokenWords, NormalForms) {
    struct Case {
        std::string word, letters, spelling;
    };
    // The two forms serve different comparisons. letters folds accents and drops punctuation, so
    // "It’s" and "its" meet; spelling only lowers the case and straightens the apostrophe, so they
    // stay apart. A word of punctuation alone has empty letters but keeps its spelling.
    for (const auto& c : std::vector<Case>{
             {"It\u2019s", "its", "it's"},
             {"\u00C9t\u00E9", "ete", "\u00E9t\u00E9"},
             {"Rendez-vous", "rendezvous", "rendez-vous"},
             {"3D", "3d", "3d"},
             {"!?", "", "!?"},
         }) {
        EXPECT_EQ(SpokenWords::letters(c.word), c.letters) << c.word;
        EXPECT_EQ(SpokenWords::spelling(c.word), c.spelling) << c.word;
    }
}

TEST(SpokenWords, LanguageSelectionAndStopWords) {
    // Addresses are compared, not contents: the result must be the shared table itself. Case and
    // the separator before the region are ignored, while "de", an empty string and no language at
    // all select the joined table.
    EXPECT_EQ(&SpokenWords::stopWords("EN-gb"), &SpokenWords::englishStopWords());
    EXPECT_EQ(&SpokenWords::stopWords("fr_CA"), &SpokenWords::frenchStopWords());
    EXPECT_EQ(&SpokenWords::stopWords("de"), &SpokenWords::allStopWords());
    EXPECT_EQ(&SpokenWords::stopWords(""), &SpokenWords::allStopWords());
    EXPECT_EQ(&SpokenWords::stopWords(std::nullopt), &SpokenWords::allStopWords());
}

TEST(SpokenWords, ContentWords) {
    struct Case {
        std::string word;
        std::optional<std::string> language;
        bool content;
    };
    // The language can turn the answer round: "été" is a stop word in French and content in
    // English, and "don’t" counts as content under French. Without a language the English words
    // here are still recognised as stop words.
    for (const auto& c : std::vector<Case>{
             {"cat", std::nullopt, true},
             {"the", std::nullopt, false},
             {"it\u2019s", std::nullopt, false},
             {"AI", std::nullopt, false},
             {"ok", std::nullopt, false},
             {"\u00C9t\u00E9", "fr", false},
             {"\u00E9t\u00E9", "en", true},
             {"really", "en", false},
             {"really", std::nullopt, false},
             {"wanna", std::nullopt, false},
             {"The", "en", false},
             {"don\u2019t", "fr", true},
         }) {
        // The "-" marks a case without a language in the failure message, where the same word may
        // appear in several cases.
        EXPECT_EQ(SpokenWords::isContent(c.word, c.language), c.content) << c.word << " " << c.language.value_or("-");
    }
}

TEST(SpokenWords, NegativeAuxiliaries) {
    struct Case {
        std::string word;
        std::optional<std::string> auxiliary;
    };
    // The ending comes off with or without its apostrophe: "couldn't" gives "could" and "mightnt"
    // gives "might". "won't" and "shan't" are irregular and need their own answers, since cutting
    // would leave "wo" and "sha", while "ain't" keeps the bare "ai". Ending in "nt" is not enough,
    // as "want" shows, and "n't" has nothing left before the ending.
    for (const auto& c : std::vector<Case>{
             {"cannot", "can"}, {"won't", "will"}, {"wont", "will"}, {"dont", "do"}, {"n't", std::nullopt},
             {"want", std::nullopt}, {"aint", "ai"}, {"shan't", "shall"}, {"mightnt", "might"},
             {"couldn't", "could"}, {"ain't", "ai"},
         }) {
        EXPECT_EQ(SpokenWords::negativeAuxiliary(c.word), c.auxiliary) << c.word;
    }
}

TEST(SpokenWords, MeaningKinds) {
    struct Case {
        std::string word;
        std::optional<std::string> language;
        Strings kinds;
    };
    // Order matters in the comparison: "don't" gives "not" before "do". A quantity or a unit
    // stands for itself, while inflected French modals go back to the infinitive, "pourraient" to
    // "pouvoir". A word without a kind gives an empty list.
    for (const auto& c : std::vector<Case>{
             {"don't", std::nullopt, {"not", "do"}},
             {"never", std::nullopt, {"not"}},
             {"jamais", "fr", {"not"}},
             {"jamais", "en", {}},
             {"i'll", std::nullopt, {"will"}},
             {"she'd", std::nullopt, {"would"}},
             {"several", std::nullopt, {"several"}},
             {"ought", std::nullopt, {"ought"}},
             {"kwh", "en", {"kwh"}},
             {"kwh", "fr", {"kwh"}},
             {"pourraient", "fr", {"pouvoir"}},
             {"pourraient", std::nullopt, {"pouvoir"}},
             {"pourraient", "en", {}},
             {"table", std::nullopt, {}},
         }) {
        EXPECT_EQ(SpokenWords::meaningKinds(c.word, c.language), c.kinds) << c.word << " " << c.language.value_or("-");
    }
}

TEST(SpokenWords, FrenchPersons) {
    // The person may stand on either side of the apostrophe: the shortened first piece gives it in
    // "j'ai" and "t'as", the second piece in "qu'il" and "d'elles".
    EXPECT_EQ(SpokenWords::frenchPerson("j'ai"), "je");
    EXPECT_EQ(SpokenWords::frenchPerson("m'appelle"), "je");
    EXPECT_EQ(SpokenWords::frenchPerson("t'as"), "tu");
    EXPECT_EQ(SpokenWords::frenchPerson("qu'il"), "il");
    EXPECT_EQ(SpokenWords::frenchPerson("d'elles"), "elles");
    EXPECT_EQ(SpokenWords::frenchPerson("l'a"), std::nullopt);      // one-letter second piece
    EXPECT_EQ(SpokenWords::frenchPerson("a'b'il"), std::nullopt);   // three pieces
    EXPECT_EQ(SpokenWords::frenchPerson("maison"), std::nullopt);
}

TEST(SpokenWords, Meanings) {
    using Meaning = SpokenWords::Meaning;
    struct Case {
        std::string word;
        std::optional<std::string> language;
        Meaning meaning;
    };
    // The three fields are the kinds, the person and the number. Number words become digits only
    // in a language that has them: "vingt" is 20 in French and nothing in English. Tokens such as
    // "3rd" or "½" are kept as written. "me" exists in both languages and reads as the English "I"
    // when no language is given.
    for (const auto& c : std::vector<Case>{
             {"i'll", "en", Meaning{{"will"}, "I", std::nullopt}},
             {"twenty", std::nullopt, Meaning{{}, std::nullopt, "20"}},
             {"vingt", "fr", Meaning{{}, std::nullopt, "20"}},
             {"vingt", "en", Meaning{{}, std::nullopt, std::nullopt}},
             {"one", "fr", Meaning{{}, std::nullopt, std::nullopt}},
             {"Z\u00E9ro", "en", Meaning{{}, std::nullopt, "0"}},
             {"Z\u00E9ro", "fr", Meaning{{}, std::nullopt, "0"}},
             {"42", std::nullopt, Meaning{{}, std::nullopt, "42"}},
             {"3rd", std::nullopt, Meaning{{}, std::nullopt, "3rd"}},
             {"\u00BD", std::nullopt, Meaning{{}, std::nullopt, "\u00BD"}},
             {"j'ai", "fr", Meaning{{}, "je", std::nullopt}},
             {"me", std::nullopt, Meaning{{}, "I", std::nullopt}},
             {"me", "fr", Meaning{{}, "je", std::nullopt}},
         }) {
        EXPECT_EQ(SpokenWords::meaning(c.word, c.language), c.meaning) << c.word << " " << c.language.value_or("-");
    }
    EXPECT_NE(SpokenWords::meaning("do"), SpokenWords::meaning("does"));
    // Two words without kind, person or number have equal, empty meanings. Equal meanings
    // therefore do not show that two words are the same or even related.
    EXPECT_EQ(SpokenWords::meaning("table"), SpokenWords::meaning("chair"));
}

}  // namespace SpokenWordsTests
}  // namespace auren
