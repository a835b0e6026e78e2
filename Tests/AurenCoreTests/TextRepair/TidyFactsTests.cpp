/*
 * Checks that an edit keeps the facts of the original: its numbers, days, months and names, in
 * their order. A table of original and edited texts goes through TidyFacts::refusal, where no
 * value means the edit passes. Two further tests look at what that comparison rests on, the names
 * and facts read from a text, and at TextTidier::verdict, which must give the same refusal for a
 * whole reply.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenCore/TextRepair/TidyFacts.hpp"

namespace auren {
namespace TidyFactsTests {

struct Case {
    const char* name;
    std::string original;
    std::string edited;
    std::optional<std::string> refusal;
};

// Fact refusals use the same wording as the word-count refusals, so these strings must match those
// of the guard letter for letter.
constexpr const char* leftOut = "the model left out too many words";
constexpr const char* added = "the model added words that were not said";

TEST(TidyFacts, RefusesEditsThatChangeTheFacts) {
    // Which reason is given depends on what happened to the facts. Days swapped in place (jeudi,
    // vendredi to vendredi, jeudi) count as added, but with the last vendredi also gone the edit
    // has left something out. A changed number, 12 to 13, counts as added, whereas a replaced
    // name, Alice to Alicia, counts as left out. "2,500" equals "2500", but "3.5" is the numbers 3
    // and 5, so "35" is new.
    const std::vector<Case> cases{
        // The dictation that was tidied into the wrong days: the guard's word
        // counts let it through, the facts do not.
        {"French days swapped and the farewell dropped",
         "je voulais dire que. la r\u00e9union de jeudi est d\u00e9plac\u00e9e \u00e0 vendredi matin parce que. "
         "Marc est absent merci et. \u00e0 vendredi",
         "Je voulais dire que la r\u00e9union de vendredi est d\u00e9plac\u00e9e \u00e0 jeudi matin parce que Marc "
         "est absent. Merci.",
         leftOut},
        {"French days swapped, nothing dropped", "la r\u00e9union de jeudi. est d\u00e9plac\u00e9e \u00e0 vendredi",
         "La r\u00e9union de vendredi est d\u00e9plac\u00e9e \u00e0 jeudi.", added},
        {"French tidied, days kept in order",
         "je voulais dire que. la r\u00e9union de jeudi est d\u00e9plac\u00e9e \u00e0 vendredi matin merci et. \u00e0 "
         "vendredi",
         "Je voulais dire que la r\u00e9union de jeudi est d\u00e9plac\u00e9e \u00e0 vendredi matin. Merci et \u00e0 "
         "vendredi.",
         std::nullopt},
        {"a number changed", "we need. 12 chairs for the. launch", "We need 13 chairs for the launch.", added},
        {"a number dropped", "it costs 40 dollars. or 45 with tax", "It costs 40 dollars with tax.", leftOut},
        {"thousands written with and without a comma", "about 2,500 people. came", "About 2500 people came.",
         std::nullopt},
        {"a time kept", "see you at 10:30. on Monday", "See you at 10:30 on Monday.", std::nullopt},
        {"a decimal is two numbers", "it grew by 3.5 percent", "It grew by 35 percent.", added},
        {"a number word written as digits", "we need. three chairs", "We need 3 chairs.", std::nullopt},
        {"digits written as a number word", "we need. 3 chairs", "We need three chairs.", std::nullopt},
        {"a number word turned into other digits", "we need. three chairs", "We need 4 chairs.", added},
        {"months swapped", "from january. to april", "From April to January.", added},
        {"an accent added to a month", "avant le 3 fevrier", "Avant le 3 f\u00e9vrier.", std::nullopt},
        {"a name replaced", "then Alice. said she would call Bob", "Then Alicia said she would call Bob.", leftOut},
        {"a name dropped", "then Alice. said she would call Bob", "Then she said she would call Bob.", leftOut},
        {"names swapped", "ask Alice to. call Bob", "Ask Bob to call Alice.", added},
        {"a name capitalised only after a pause is no name", "we should ship it. On Friday. Because the client",
         "We should ship it on Friday, because the client", std::nullopt},
        {"the verb may is no month", "I may come. See you in May", "I may come. See you in May.", std::nullopt},
        {"a repeated day dropped", "on Friday Friday. we ship", "On Friday we ship.", std::nullopt},
        {"a weekday added", "we ship. soon", "We ship on Monday.", added},
        {"I dropped with a false start", "I went to the store and. I bought. Milk, eggs. And bread",
         "I went to the store and bought milk, eggs and bread.", std::nullopt},
        {"letters and digits make a word", "word0 word1 word2", "word0 word2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TidyFacts::refusal(c.original, c.edited), c.refusal) << c.name;
    }
}

TEST(TidyFacts, NamesAndFacts) {
    EXPECT_EQ(TidyFacts::names("Then Alice said. Bob and I'm sure I know Carol's plan"),
              (std::set<std::string>{"alice", "carol's"}));
    using Kind = TidyFacts::Fact::Kind;
    // Values are normalised so that spellings compare equal: "1er" gives 1, "007" gives 7, "1.250"
    // gives 1250 and the accent of "Août" is dropped. "deux" gives 2 but keeps its own kind.
    EXPECT_EQ(TidyFacts::facts("Le 1er Ao\u00fbt, 007 et deux 1.250 personnes. Lundi", {}),
              (std::vector<TidyFacts::Fact>{{"1", Kind::digits},
                                            {"aout", Kind::word},
                                            {"7", Kind::digits},
                                            {"2", Kind::numberWord},
                                            {"1250", Kind::digits},
                                            {"lundi", Kind::word}}));
}

// The tidier's guard refuses such a reply, after its word counts pass it.
TEST(TidyFacts, TheTidierGuardAppliesThem) {
    // Both texts hold the same words, so counting them finds nothing wrong; only the order of the
    // two days differs.
    EXPECT_EQ(TextTidier::verdict("la r\u00e9union de jeudi. est d\u00e9plac\u00e9e \u00e0 vendredi",
                                  "La r\u00e9union de vendredi est d\u00e9plac\u00e9e \u00e0 jeudi."),
              added);
    EXPECT_EQ(TextTidier::verdict("see you. on Monday", "See you on Monday."), std::nullopt);
}

}  // namespace TidyFactsTests
}  // namespace auren
