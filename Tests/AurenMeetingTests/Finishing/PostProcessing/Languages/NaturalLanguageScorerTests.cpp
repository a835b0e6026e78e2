/*
 * Checks how NaturalLanguageScorer turns a recognizer's guesses into a probability for each
 * requested language identifier. Identifiers are first mapped to recognizer languages, the
 * recognizer is asked once with the distinct ones, and its values are scaled and shared out among
 * the identifiers again. Most tests inject a recognizer with fixed answers, which makes the
 * arithmetic exact and shows what was asked; others run the default scorer, which uses CLD2. The
 * last test covers the function from scorer(), which is used after its scorer is gone and with
 * changing lists.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"

namespace auren {
namespace NaturalLanguageScorerTests {

using Strings = std::vector<std::string>;

// A recognizer that answers fixed hypotheses and keeps what it was asked.
struct Asked {
    // Counts over all calls, while constraints and maximum hold just those of the last one.
    int calls = 0;
    Strings constraints;
    std::size_t maximum = 0;
};

LanguageRecognizer answering(LanguageHypotheses hypotheses, Asked& asked) {
    // The hypotheses are copied, but the record is held by reference, so an Asked must outlive
    // every scorer and function built on it.
    return [hypotheses, &asked](std::string_view, const Strings& constraints, std::size_t maximum) {
        ++asked.calls;
        asked.constraints = constraints;
        asked.maximum = maximum;
        return hypotheses;
    };
}

void expectProbabilities(const LanguageProbabilities& actual, const LanguageProbabilities& expected,
                         const std::string& name) {
    // With equal sizes, finding each expected language below also proves that there are no extra
    // ones. An ASSERT leaves just this helper, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (const auto& [language, value] : expected) {
        ASSERT_TRUE(actual.contains(language)) << name << ": " << language;
        // A small tolerance, because shares such as 0.3 / 0.4 are not exact in binary floating
        // point.
        EXPECT_NEAR(actual.at(language), value, 1e-12) << name << ": " << language;
    }
}

TEST(NaturalLanguageScorer, MapsIdentifiersToRecognizerLanguagesByCodeAndChineseScript) {
    // Region, case and separator do not matter, except for Chinese, where the region selects the
    // script: TW and HK are traditional, CN and no region are simplified. A script in the
    // identifier wins over the region, so zh-Hans-HK is simplified although zh-HK is not.
    const struct {
        const char* identifier;
        const char* expected;
    } cases[] = {
        {"en-US", "en"},      {"fr_CA", "fr"},      {"FR", "fr"},
        {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"}, {"zh-Hant", "zh-Hant"},
        {"zh-CN", "zh-Hans"}, {"zh", "zh-Hans"},    {"zh-Hans-HK", "zh-Hans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NaturalLanguageScorer::recognizerLanguage(c.identifier), c.expected) << c.identifier;
}

TEST(NaturalLanguageScorer, NormalisesInjectedHypothesesOverTheDistinctLanguages) {
    // Values are divided by their sum: 0.3 and 0.1 become 0.75 and 0.25. Identifiers of one
    // language share its value, so en at 0.5 gives en-US and en-CA 0.25 each. If nothing usable is
    // left, because there are no hypotheses, only foreign ones or only zeros, the split is equal,
    // which also avoids a division by zero.
    const struct {
        const char* name;
        LanguageHypotheses hypotheses;
        Strings languages;
        LanguageProbabilities expected;
        Strings constraints;
    } cases[] = {
        {"kept when they sum to 1",
         {{"en", 0.6}, {"fr", 0.3}, {"de", 0.1}},
         {"en-US", "fr-CA", "de-DE"},
         {{"en-US", 0.6}, {"fr-CA", 0.3}, {"de-DE", 0.1}},
         {"en", "fr", "de"}},
        {"scaled to sum to 1",
         {{"en", 0.3}, {"fr", 0.1}},
         {"en-US", "fr-CA"},
         {{"en-US", 0.75}, {"fr-CA", 0.25}},
         {"en", "fr"}},
        {"a language without a hypothesis gets 0",
         {{"fr", 0.4}},
         {"en-US", "fr-CA"},
         {{"en-US", 0}, {"fr-CA", 1}},
         {"en", "fr"}},
        {"identifiers of one language split its share",
         {{"en", 0.5}, {"fr", 0.5}},
         {"en-US", "en-CA", "fr-CA"},
         {{"en-US", 0.25}, {"en-CA", 0.25}, {"fr-CA", 0.5}},
         {"en", "fr"}},
        {"a repeated identifier is one entry",
         {{"en", 0.9}, {"fr", 0.1}},
         {"fr-CA", "en-US", "fr-CA"},
         {{"en-US", 0.9}, {"fr-CA", 0.05}},
         {"fr", "en"}},
        {"no hypotheses: an equal split", {}, {"en-US", "fr-CA"}, {{"en-US", 0.5}, {"fr-CA", 0.5}}, {"en", "fr"}},
        {"hypotheses of other languages only: an equal split",
         {{"de", 0.9}},
         {"en-US", "fr-CA", "es"},
         {{"en-US", 1.0 / 3}, {"fr-CA", 1.0 / 3}, {"es", 1.0 / 3}},
         {"en", "fr", "es"}},
        {"zero hypotheses: an equal split",
         {{"en", 0}, {"fr", 0}},
         {"en-US", "fr-CA"},
         {{"en-US", 0.5}, {"fr-CA", 0.5}},
         {"en", "fr"}},
    };
    for (const auto& c : cases) {
        Asked asked;
        const NaturalLanguageScorer scorer(answering(c.hypotheses, asked));
        expectProbabilities(scorer.probabilities("some text", c.languages), c.expected, c.name);
        EXPECT_EQ(asked.calls, 1) << c.name;
        EXPECT_EQ(asked.constraints, c.constraints) << c.name;
        // As many hypotheses are requested as there are distinct recognizer languages, not
        // identifiers: en-US, en-CA and fr-CA ask for 2.
        EXPECT_EQ(asked.maximum, c.constraints.size()) << c.name;
    }
}

TEST(NaturalLanguageScorer, NoLanguagesGiveAnEmptyMapWithoutAskingTheRecognizer) {
    Asked asked;
    const NaturalLanguageScorer injected(answering({{"en", 1}}, asked));
    EXPECT_TRUE(injected.probabilities("hello there", {}).empty());
    EXPECT_EQ(asked.calls, 0);
    // The same holds for the default scorer.
    EXPECT_TRUE(NaturalLanguageScorer().probabilities("hello there", {}).empty());
}

TEST(NaturalLanguageScorer, ScoresWithCLD2) {
    const std::string french = "Bonjour à tous, nous allons parler du budget de cette année et des prochaines étapes.";
    // These results are exact because none depends on how sure CLD2 is: they are equal splits for
    // lack of a usable guess, a single language shared by two identifiers, or Chinese text that
    // falls wholly to one script.
    const struct {
        const char* name;
        std::string text;
        Strings languages;
        LanguageProbabilities expected;
    } cases[] = {
        {"one language twice",
         "Good morning everyone, let us look at the budget.",
         {"en-US", "en-CA"},
         {{"en-US", 0.5}, {"en-CA", 0.5}}},
        {"text CLD2 cannot place", "12345 678 !!! ???", {"fr-CA", "en-US"}, {{"fr-CA", 0.5}, {"en-US", 0.5}}},
        {"empty text", "", {"fr-CA", "en-US"}, {{"fr-CA", 0.5}, {"en-US", 0.5}}},
        {"a language CLD2 does not know", french, {"xx", "yy"}, {{"xx", 0.5}, {"yy", 0.5}}},
        {"traditional Chinese", "我們今天討論預算和下一步的計劃", {"zh-TW", "zh-CN"}, {{"zh-TW", 1}, {"zh-CN", 0}}},
        {"simplified Chinese", "我们今天讨论预算和下一步的计划", {"zh-TW", "zh-CN"}, {{"zh-TW", 0}, {"zh-CN", 1}}},
        {"bare zh is simplified", "我们今天讨论预算和下一步的计划", {"zh-TW", "zh"}, {{"zh-TW", 0}, {"zh", 1}}},
    };
    const NaturalLanguageScorer scorer;
    for (const auto& c : cases) expectProbabilities(scorer.probabilities(c.text, c.languages), c.expected, c.name);

    const auto scored = scorer.probabilities(french, {"en-US", "fr-CA"});
    // Real scores are compared by order and sum alone, so the test does not rest on exact CLD2
    // values.
    EXPECT_GT(scored.at("fr-CA"), scored.at("en-US"));
    EXPECT_NEAR(scored.at("fr-CA") + scored.at("en-US"), 1, 1e-12);
}

TEST(NaturalLanguageScorer, ReadsTextThatIsNotUTF8WithoutFailing) {
    // A stray byte inside French: CLD2 must see well-formed text, and still
    // place the rest.
    const std::string text = "Bonjour \xFF tout le monde, nous allons parler du budget de cette ann\xC3";
    const auto scored = NaturalLanguageScorer().probabilities(text, {"en-US", "fr-CA"});
    EXPECT_GT(scored.at("fr-CA"), scored.at("en-US"));
}

TEST(NaturalLanguageScorer, TheScorerFunctionOutlivesTheScorerItCameFrom) {
    Asked asked;
    LanguageScorer function;
    {
        const NaturalLanguageScorer scorer(answering({{"en", 0.3}, {"fr", 0.1}}, asked));
        // The scorer is destroyed at the end of this block, so the function must own what it
        // needs. The Asked record is declared outside because the recognizer still writes to it.
        function = scorer.scorer();
    }
    expectProbabilities(function("text", {"en-US", "fr-CA"}), {{"en-US", 0.75}, {"fr-CA", 0.25}}, "function");
    EXPECT_EQ(asked.calls, 1);
    // Another list in between is mapped afresh, and the first again after it.
    expectProbabilities(function("text", {"fr-CA", "de", "en-CA", "en-US"}),
                        {{"fr-CA", 0.25}, {"de", 0}, {"en-CA", 0.375}, {"en-US", 0.375}}, "another list");
    // The languages come in order of first appearance, with en once for en-CA and en-US. Its 0.75
    // is halved to 0.375 for each, and de, which has no hypothesis, gets 0.
    EXPECT_EQ(asked.constraints, (Strings{"fr", "de", "en"}));
    expectProbabilities(function("text", {"en-US", "fr-CA"}), {{"en-US", 0.75}, {"fr-CA", 0.25}}, "first list again");
    // A mapping kept from the list before would show here as fr, de, en.
    EXPECT_EQ(asked.constraints, (Strings{"en", "fr"}));
}

}  // namespace NaturalLanguageScorerTests
}  // namespace auren
