/*
 * Checks how word-list terms, names and the meant words of corrections are merged into the list of
 * words given to a recognizer. The sources are joined in a fixed order and cut at a limit, so
 * earlier sources win when space runs out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"

namespace auren {
namespace RecognizerVocabularyTests {

using Strings = std::vector<std::string>;

Strings numbered(const std::string& stem, int count) {
    Strings result;
    for (int i = 0; i < count; ++i) result.push_back(stem + std::to_string(i));
    return result;
}

TEST(RecognizerVocabulary, MeetingTakesTheFirstHundredInTheirOrder) {
    const CorrectionList corrections(std::vector<Correction>{{"cube nettis", "Kubernetes"}});
    // 150 terms fill all 100 places, which leaves none for "Anna" or "Kubernetes".
    const Strings words = numbered("term", 150);
    const auto full = RecognizerVocabulary::meeting(words, {"Anna"}, corrections, {});
    EXPECT_EQ(full, Strings(words.begin(), words.begin() + 100));

    // Word-list terms first, then names, then the corrections' words.
    EXPECT_EQ(RecognizerVocabulary::meeting({"Murmel"}, {"Anna", "murmel"}, corrections, {}),
              (Strings{"Murmel", "Anna", "Kubernetes"}));
    EXPECT_EQ(RecognizerVocabulary::meeting({}, {}, corrections, {"fr-CA"}), (Strings{"Kubernetes"}));
}

TEST(RecognizerVocabulary, DictationTakesTermsThenCorrectionWordsForTheLanguage) {
    // The language decides which correction words are left out: "really" is dropped for en-US and
    // kept for fr.
    const CorrectionList corrections(std::vector<Correction>{{"a", "really Kubernetes"}});
    EXPECT_EQ(RecognizerVocabulary::dictation({"Murmel"}, corrections, "en-US"), (Strings{"Murmel", "Kubernetes"}));
    EXPECT_EQ(RecognizerVocabulary::dictation({"Murmel"}, corrections, "fr"),
              (Strings{"Murmel", "really", "Kubernetes"}));
}

// Texts are collapsed first, then blank ones and those over 100 characters are skipped without
// using up a place. Repeats are found regardless of case, and the first spelling stays.
TEST(RecognizerVocabulary, MergingCleansSkipsAndLimits) {
    const std::string hundred(100, 'x');
    struct Case {
        const char* name;
        std::vector<Strings> lists;
        // Signed, so that a negative limit can be passed; like zero, it gives an empty list.
        std::ptrdiff_t limit;
        Strings expected;
    };
    for (const auto& c : std::vector<Case>{
             {"collapsed", {{"  New \t York\n", "a\nb"}}, 10, {"New York", "a b"}},
             {"first spelling wins", {{"New York"}, {"new  york", "NEW YORK"}}, 10, {"New York"}},
             {"too long skipped, next kept", {{hundred + "y", hundred, "   "}}, 10, {hundred}},
             {"combining accent counts once", {{std::string(99, 'e') + "e\u0301"}}, 10,
              {std::string(99, 'e') + "e\u0301"}},
             {"limit zero", {{"a"}}, 0, {}},
             {"negative limit", {{"a"}}, -1, {}},
             {"empty inputs", {}, 10, {}},
             {"limit reached", {{"a", "b"}, {"c"}}, 2, {"a", "b"}},
         }) {
        EXPECT_EQ(RecognizerVocabulary::merged(c.lists, c.limit), c.expected) << c.name;
    }
}

}  // namespace RecognizerVocabularyTests
}  // namespace auren
