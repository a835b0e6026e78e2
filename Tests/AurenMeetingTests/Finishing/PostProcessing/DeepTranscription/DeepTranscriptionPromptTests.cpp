/*
 * Pins how the transcription prompt is made: candidates orders the terms and removes repeats,
 * clean tidies them, text joins name and terms, and build chooses what fits a token budget. Token
 * counts come from a function passed in, so the tests can script them and see which texts were
 * counted. build first adds up separate counts for the name and the terms, then counts the
 * finished text and drops terms from its end while it is too long.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionPrompt.hpp"

namespace auren {
namespace DeepTranscriptionPromptTests {

namespace Prompt = DeepTranscriptionPrompt;
using Strings = std::vector<std::string>;

TEST(DeepTranscriptionPrompt, Text) {
    struct Case {
        std::optional<std::string> name;
        Strings terms;
        std::string text;
    };
    // The name and the terms form two sentences, and either may be missing. A name that already
    // ends in a period gets no second one, and an empty name counts as none.
    const Case cases[] = {
        {"Weekly sync", {"Kubernetes", "Grafana"}, "Weekly sync. Kubernetes, Grafana."},
        {"Done.", {"Grafana"}, "Done. Grafana."},
        {"Done.", {}, "Done."},
        {"", {"Grafana"}, "Grafana."},
        {std::nullopt, {"Kubernetes", "Grafana"}, "Kubernetes, Grafana."},
        {std::nullopt, {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Prompt::text(c.name, c.terms), c.text) << c.text;
}

TEST(DeepTranscriptionPrompt, CandidatesPutTheSessionVocabularyFirst) {
    const std::string hundred(100, 'x');
    std::string hundredDecomposed;
    // Each round adds one character made of two code points and three bytes, so the string has 100
    // characters, 200 code points and 300 bytes. Only a limit that counts characters lets it
    // through.
    for (int i = 0; i < 100; ++i) hundredDecomposed += "e\u0301";
    struct Case {
        Strings vocabulary;
        Strings wordList;
        Strings names;
        Strings candidates;
        const char* why;
    };
    // In the third row "Prometheus" is in neither list and drops out, "kubernetes" takes the word
    // list's spelling, and "Alice", already placed by the vocabulary, is not repeated among the
    // names.
    const Case cases[] = {
        {{}, {"Grafana"}, {"grafana"}, {"Grafana"}, "the same term in another case counts once, as it first comes"},
        {{"grafana"}, {"Kubernetes", "Grafana"}, {"grafana"}, {"Grafana", "Kubernetes"},
         "a vocabulary term comes first, spelled as the word list spells it"},
        {{"Alice", "Prometheus", "kubernetes"}, {"Kubernetes", "Grafana"}, {"Bob", "Alice"},
         {"Alice", "Kubernetes", "Grafana", "Bob"},
         "vocabulary terms in neither list are no candidates; "
         "the vocabulary's order, then the word list, then the names"},
        {{"  new   york "}, {"New York"}, {}, {"New York"}, "terms are compared in their cleaned form"},
        {{}, {"   ", hundred, hundred + "y", hundredDecomposed}, {}, {hundred, hundredDecomposed},
         "blank terms and terms over 100 characters are dropped; characters, not bytes or code points"},
        {{"grafana", "Grafana"}, {"Grafana"}, {}, {"Grafana"}, "a vocabulary term taken once"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prompt::candidates(c.vocabulary, c.wordList, c.names), c.candidates) << c.why;
    }
}

TEST(DeepTranscriptionPrompt, CleanKeepsRepeats) {
    // The tab cleans to nothing and goes, but the second "a b" stays: removing repeats is left to
    // candidates.
    EXPECT_EQ(Prompt::clean({" a  b", "a b", "\t", "c"}), (Strings{"a b", "a b", "c"}));
}

// A token counter that knows the counts of some texts, counts one token a
// byte for the others, and remembers what it was asked.
struct Counter {
    std::map<std::string, std::int64_t> known;
    Strings asked;

    // The function returned holds a pointer to this Counter, which must therefore outlive it and
    // stay where it is.
    Prompt::TokenCount function() {
        return [this](const std::string& text) {
            asked.push_back(text);
            const auto found = known.find(text);
            return found != known.end() ? found->second : static_cast<std::int64_t>(text.size());
        };
    }
};

TEST(DeepTranscriptionPrompt, BuildFitsTheBudget) {
    struct Case {
        std::optional<std::string> name;
        Strings candidates;
        std::map<std::string, std::int64_t> known;
        // The text, its terms, its token count and the number of candidates left out. A dropped
        // name does not add to that last number.
        Prompt::Prompt prompt;
        const char* why;
    };
    // The budget is 110. In the first row A takes 60, B would make 120 and is skipped, and C makes
    // 100. In the second the separate counts add up to only 30, but the finished text counts 120,
    // then 111 without C, and fits at 50 without B. Both steps are needed, since separate counts
    // need not add up to the count of the whole.
    const Case cases[] = {
        {std::nullopt, {"A", "B", "C"}, {{" A,", 60}, {" B,", 60}, {" C,", 40}, {"A, C.", 100}},
         {"A, C.", {"A", "C"}, 100, 1}, "a term that does not fit is skipped; a later, shorter one still fits"},
        {std::nullopt,
         {"A", "B", "C"},
         {{" A,", 10}, {" B,", 10}, {" C,", 10}, {"A, B, C.", 120}, {"A, B.", 111}, {"A.", 50}},
         {"A.", {"A"}, 50, 2}, "the final text is counted again, and the last terms go until it fits"},
        {std::nullopt, {"A"}, {{" A,", 10}, {"A.", 200}}, {"", {}, 0, 1}, "every term may go"},
        {"Big meeting", {"A"}, {{"Big meeting.", 111}, {" A,", 10}}, {"A.", {"A"}, 2, 0},
         "a name that alone takes more than the budget is dropped"},
        {"Weekly sync", {"A", "B"}, {{"Weekly sync.", 100}, {" A,", 10}, {" B,", 1}, {"Weekly sync. A.", 110}},
         {"Weekly sync. A.", {"A"}, 110, 1}, "the name's tokens count; a count equal to the budget fits"},
        {"Weekly sync", {"A"}, {{"Weekly sync.", 100}, {" A,", 10}, {"Weekly sync. A.", 130}},
         {"Weekly sync.", {}, 100, 1}, "the final trim never removes the name"},
        {"Long name", {}, {{"Long name.", 110}}, {"Long name.", {}, 110, 0}, "a name using the whole budget stays"},
        {"  Weekly \t sync ", {}, {}, {"Weekly sync.", {}, 12, 0}, "the name is cleaned"},
        {" \n", {}, {}, {"", {}, 0, 0}, "a name that cleans to nothing is no name"},
        {std::nullopt, {}, {{"", 3}}, {"", {}, 3, 0}, "nothing at all: the count of the empty text"},
    };
    for (const Case& c : cases) {
        // A new counter for each case, so known counts do not carry over.
        Counter counter{c.known, {}};
        const auto prompt = Prompt::build(c.name, c.candidates, 110, counter.function());
        EXPECT_EQ(prompt.text, c.prompt.text) << c.why;
        EXPECT_EQ(prompt.terms, c.prompt.terms) << c.why;
        EXPECT_EQ(prompt.tokens, c.prompt.tokens) << c.why;
        EXPECT_EQ(prompt.leftOut, c.prompt.leftOut) << c.why;
    }
}

TEST(DeepTranscriptionPrompt, BuildCountsOneTextAfterAnother) {
    // The name and "Kubernetes" add up to 80 and "Grafana" would make 120, so this outcome needs a
    // tokenBudget of at least 80 and below 120.
    Counter counter{{{"Weekly sync.", 20}, {" Kubernetes,", 60}, {" Grafana,", 40}}, {}};
    const auto prompt =
        Prompt::build("Weekly sync", {"Kubernetes", "Grafana"}, Prompt::tokenBudget, counter.function());
    // The 24 is the count of the finished text, one token a byte as it is not among the known
    // ones, and not the sum of 80.
    EXPECT_EQ(prompt, (Prompt::Prompt{"Weekly sync. Kubernetes.", {"Kubernetes"}, 24, 1}));
    // A term that turns out not to fit has been counted too, with the space and comma that
    // surround it in a list; the finished text comes last.
    EXPECT_EQ(counter.asked, (Strings{"Weekly sync.", " Kubernetes,", " Grafana,", "Weekly sync. Kubernetes."}));
}

// A type of its own, so the catch below shows that the counter's exception leaves build unchanged.
struct CounterFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(DeepTranscriptionPrompt, AFailingCounterFailsTheBuild) {
    int calls = 0;
    const auto failing = [&calls](const std::string& text) -> std::int64_t {
        // The first call counts the name, so the second is the one for the first term.
        if (++calls == 2) throw CounterFailure("tokenizer not loaded: " + text);
        return 1;
    };
    try {
        Prompt::build("Weekly sync", {"Grafana", "Kubernetes"}, Prompt::tokenBudget, failing);
        FAIL() << "build returned a prompt";
    } catch (const CounterFailure& error) {
        // Two spaces: one ends the message, the other begins the term as it is counted.
        EXPECT_STREQ(error.what(), "tokenizer not loaded:  Grafana,");
    }
    EXPECT_EQ(calls, 2) << "nothing is counted after the failure";
}

}  // namespace DeepTranscriptionPromptTests
}  // namespace auren
