/*
 * Covers how rules are learned from corrected text and how learned rules enter a list. The static
 * learn and learnReportingDeclined compare a text with its corrected form and return rules without
 * touching a list. The other three methods take ready rules and edit a list, each with its own
 * policy on which existing rules may be replaced. Their return values say what changed, so the
 * tests check both the result and the entries left behind.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace CorrectionListLearningTests {

using Rules = std::vector<Correction>;

// The closure owns its copy of the words, so it stays valid after the argument is gone. Lookup is
// exact, letter case included.
CorrectionList::DictionaryWordTest dictionary(std::set<std::string> words) {
    return [words = std::move(words)](const std::string& token) { return words.contains(token); };
}

TEST(CorrectionListLearning, ExtractionTable) {
    struct Case {
        const char* name;
        std::string original, corrected;
        std::set<std::string> dictionary;
        Rules learned, declined;
    };
    // One token more than the longest change that is still learned, which is six.
    const std::string seven = "a b c d e f g";
    // A changed word that the dictionary knows is too common to replace alone, so it takes a
    // neighbour along: the right one if there is one ("their house"), else the left ("see their").
    // Punctuation does not serve as a neighbour. With no neighbour the pair lands in declined
    // instead of learned, as "Paris" to "paris" does.
    for (const auto& c : std::vector<Case>{
             {"dictionary word takes its right neighbour", "I saw their house", "I saw there house", {"their"},
              {{"their house", "there house"}}, {}},
             {"unknown word is learned alone", "I saw their house", "I saw there house", {}, {{"their", "there"}}, {}},
             {"punctuation is no neighbour", "see their.", "see there.", {"their"}, {{"see their", "see there"}}, {}},
             {"no neighbour at all is declined", "their", "there", {"their"}, {}, {{"their", "there"}}},
             {"one token into two", "gonna go", "going to go", {}, {{"gonna", "going to"}}, {}},
             {"insertion teaches nothing", "a b", "a x b", {}, {}, {}},
             {"deletion teaches nothing", "a x b", "a b", {}, {}, {}},
             {"punctuation only", "hello, world", "hello; world", {}, {}, {}},
             {"six tokens are learned whole", "a b c d e f", "u v w x y z", {}, {{"a b c d e f", "u v w x y z"}}, {}},
             {"seven tokens teach nothing", seven, "t u v w x y z", {}, {}, {}},
             {"case is a change", "Paris", "paris", {"Paris"}, {}, {{"Paris", "paris"}}},
             {"spacing kept as written", "call new  york now", "call New York now", {},
              {{"new  york", "New York"}}, {}},
             {"empty text", "", "x", {}, {}, {}},
         }) {
        const auto result = CorrectionList::learnReportingDeclined(c.original, c.corrected, dictionary(c.dictionary));
        EXPECT_EQ(result.learned, c.learned) << c.name;
        EXPECT_EQ(result.declined, c.declined) << c.name;
        // learn must return the same rules as the learned half of the reporting variant, so the
        // two cannot drift apart.
        EXPECT_EQ(CorrectionList::learn(c.original, c.corrected, dictionary(c.dictionary)), c.learned) << c.name;
    }
}

TEST(CorrectionListLearning, TextsAboveTheTokenLimitTeachNothing) {
    std::string original, corrected;
    // 1999 equal tokens plus the differing last word make 2000 tokens, the largest size that still
    // teaches.
    for (int i = 0; i < 1999; ++i) {
        original += "w ";
        corrected += "w ";
    }
    EXPECT_EQ(CorrectionList::learn(original + "teh", corrected + "the", dictionary({})),
              (Rules{{"teh", "the"}}));  // 2000 tokens each
    // One more equal token on each side gives 2001, and the same final change is no longer
    // learned.
    original += "x ";
    corrected += "x ";  // 2001 tokens each
    EXPECT_TRUE(CorrectionList::learn(original + "teh", corrected + "the", dictionary({})).empty());
}

TEST(CorrectionListLearning, ReviewReplacesOnlyWhatTheSameMeetingTaught) {
    CorrectionList rules;
    EXPECT_EQ(rules.learnFromReview({{"teh", "the"}}, "m"), (Rules{{"teh", "the"}}));
    EXPECT_EQ(rules.entries(), (Rules{{"teh", "the"}}));
    EXPECT_EQ(rules.taught("m"), (Rules{{"teh", "the"}}));

    const CorrectionList before = rules;
    // Teaching the same rule again reports nothing and must leave both the entries and the taught
    // record as they were.
    EXPECT_TRUE(rules.learnFromReview({{"teh", "the"}}, "m").empty());
    EXPECT_EQ(rules, before);

    // The rule in place was taught by "m", so "m" may replace it. The taught record follows the
    // new rule and does not keep the old one beside it.
    EXPECT_EQ(rules.learnFromReview({{"teh", "ten"}}, "m"), (Rules{{"teh", "ten"}}));
    EXPECT_EQ(rules.entries(), (Rules{{"teh", "ten"}}));
    EXPECT_EQ(rules.taught("m"), (Rules{{"teh", "ten"}}));

    // This rule came in through the constructor, so no meeting is on record for it and the review
    // may not replace it. A review that changes nothing does not create the taught map either.
    CorrectionList userRules(Rules{{"teh", "the"}});
    EXPECT_TRUE(userRules.learnFromReview({{"teh", "ten"}}, "m").empty());
    EXPECT_EQ(userRules.entries(), (Rules{{"teh", "the"}}));
    EXPECT_FALSE(userRules.reviewTaught().has_value());
}

TEST(CorrectionListLearning, KeepingExisting) {
    CorrectionList rules(Rules{{"teh", "the"}});
    // "Teh" has the key teh, which is taken, and the blank heard text has no key. Only "adn" is
    // added.
    EXPECT_EQ(rules.learnKeepingExisting({{"Teh", "ten"}, {"adn", "and"}, {" ", "x"}}), (Rules{{"adn", "and"}}));
    EXPECT_EQ(rules.entries(), (Rules{{"teh", "the"}, {"adn", "and"}}));
}

TEST(CorrectionListLearning, Reconciliation) {
    using R = CorrectionList::LearningReconciliation;
    // start fills the list, the next three lists are the arguments in call order, entries is the
    // list afterwards and expected the returned value.
    struct Case {
        const char* name;
        Rules start, earlier, preserving, learned;
        Rules entries;
        R expected;
    };
    // The first half of R holds the rules this call put in, the second the rules it displaced.
    // Replacing b to z is reported as displaced because z was not among the earlier rules;
    // replacing a to x is not, since the same source had taught it. A rule that is already in the
    // list appears in neither half.
    for (const auto& c : std::vector<Case>{
             {"a source replaces its own rule", {{"a", "x"}}, {{"a", "x"}}, {}, {{"a", "y"}}, {{"a", "y"}},
              R{{{"a", "y"}}, {}}},
             {"a user rule is displaced", {{"b", "z"}}, {}, {}, {{"b", "w"}}, {{"b", "w"}}, R{{{"b", "w"}}, {{"b", "z"}}}},
             {"a rule already applied is skipped", {{"b", "w"}}, {}, {}, {{"b", "w"}}, {{"b", "w"}}, R{}},
             {"a protected rule comes back and is never displaced", {}, {}, {{"p", "q"}}, {{"p", "r"}}, {{"p", "r"}},
              R{{{"p", "r"}}, {}}},
             {"a later rule of the same key wins", {}, {}, {}, {{"c", "1"}, {"c", "2"}}, {{"c", "2"}},
              R{{{"c", "2"}}, {}}},
             {"a rule taught again is not owned", {{"d", "1"}}, {{"d", "1"}}, {}, {{"d", "1"}}, {{"d", "1"}}, R{}},
         }) {
        CorrectionList rules(c.start);
        // This call edits the list, so it has to run before the entries are compared.
        EXPECT_EQ(rules.reconcileLearned(c.earlier, c.preserving, c.learned), c.expected) << c.name;
        EXPECT_EQ(rules.entries(), c.entries) << c.name;
    }
}

}  // namespace CorrectionListLearningTests
}  // namespace auren
