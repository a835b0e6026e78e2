/*
 * Checks how speaker labels that a speech model wrote into its transcript are found, tested
 * against what was heard, and removed. The tests follow that path: words are normalized and
 * compared with a set built from the prompt, match finds a label at a given word, and heardSpan
 * and isHeard decide whether somebody said it. Count and strip then walk a whole transcript, ask a
 * caller's predicate about each label and drop those it denies. The cases share two helpers, one
 * that builds timed words and one that holds the prompt's word set.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"

namespace auren {
namespace DeepTranscribedLabelTests {

namespace Label = DeepTranscribedLabel;
using Kind = Label::Match::Kind;
using Label::Match;

// Words as the model writes them: each with its leading space, one second apart.
std::vector<DeepTranscribedWord> spoken(std::initializer_list<const char*> texts) {
    // The word at index i runs from i to i + 0.5 seconds with probability 0.9, so "Alice Smith:"
    // covers 0.0 to 1.5.
    std::vector<DeepTranscribedWord> words;
    double at = 0;
    for (const char* text : texts) {
        words.push_back({std::string(" ") + text, at, at + 0.5, 0.9});
        at += 1;
    }
    return words;
}

const Label::WordSet& prompt() {
    // Built once on first use and shared by the tests, so it is handed out as const.
    static const Label::WordSet words = Label::promptWords("Alice Smith, Bob Jones, Kubernetes, Dr. Carol van Dyke");
    return words;
}

TEST(DeepTranscribedLabel, NormalizedFormsAndPromptWords) {
    EXPECT_EQ(Label::normalized("Smith:"), "smith");
    // Punctuation inside a word turns into a space, while at the ends it vanishes; text with
    // nothing but punctuation becomes empty.
    EXPECT_EQ(Label::normalized("O'Neil"), "o neil");
    EXPECT_EQ(Label::normalized("\u2014"), "");
    EXPECT_EQ(Label::normalized("  Ph.D.  "), "ph d");
    EXPECT_EQ(Label::normalized("E\u0301MILE,"), "\u00e9mile") << "marks stay, in the composed form";
    // The set holds single normalized words, not whole names, so "Carol van Dyke" gives three
    // entries, and its title and particle are entries too.
    EXPECT_EQ(prompt(), (Label::WordSet{"alice", "bob", "carol", "dr", "dyke", "jones", "kubernetes", "smith", "van"}));
}

TEST(DeepTranscribedLabel, FindsLabelsThatBeginAtAWord) {
    struct Case {
        std::vector<DeepTranscribedWord> words;
        std::size_t start;
        // A match holds the index of the label's last word, its kind, and whether the label's
        // hyphen is glued to the word after it. "Alice Smith -Hello" gives 1 and true, since
        // "-Hello" is speech and must not be counted as part of the label.
        std::optional<Match> match;
        const char* why;
    };
    // The three kinds differ in what they ask for. A colon label may name anyone in up to five
    // words, and a comma starts that count again: in "Alice B, C D E F:" the last name has four
    // words. A dash label needs at least two name words, and these must come from the prompt,
    // since dashes also occur in ordinary speech. Whatever the kind, a label may start only at the
    // first word or after a word that ends a sentence.
    const Case cases[] = {
        {spoken({"Alice", "Smith:", "Hello", "there."}), 0, Match{1, Kind::colon, false}, "colon"},
        {spoken({"Alice", "Smith", ":", "Hello"}), 0, Match{2, Kind::colon, false}, "lone colon word"},
        {spoken({":", "Hello"}), 0, std::nullopt, "a lone colon first"},
        {spoken({"Dr.", "Carol", "van", "Dyke:"}), 0, Match{3, Kind::colon, false}, "title and particle"},
        {spoken({"Smith.", "Jones:"}), 0, std::nullopt, "Smith. does not continue past its period"},
        {spoken({"A", "B", "C", "D", "E:"}), 0, Match{4, Kind::colon, false}, "five name words"},
        {spoken({"A", "B", "C", "D", "E", "F:"}), 0, std::nullopt, "six name words"},
        {spoken({"Alice", "B,", "C", "D", "E", "F:"}), 0, Match{5, Kind::colon, false}, "a comma starts a name"},
        {spoken({"Mary", "Jones:", "hi"}), 0, Match{1, Kind::colon, false}, "colon labels need no prompt"},
        {spoken({"Mary", "Jones", "-", "hi"}), 0, std::nullopt, "dash labels need the prompt"},
        {spoken({"Alice", "Smith", "-", "Hello"}), 0, Match{2, Kind::dash, false}, "dash word"},
        {spoken({"Alice", "Smith-", "Hello"}), 0, Match{1, Kind::dash, false}, "glued hyphen"},
        {spoken({"Alice", "Smith\u2014", "Hello"}), 0, Match{1, Kind::dash, false}, "glued em dash"},
        {spoken({"Alice", "Smith", "-Hello", "there."}), 0, Match{1, Kind::dash, true}, "hyphen on the next word"},
        {spoken({"Alice", "-", "hi"}), 0, std::nullopt, "one name word"},
        {spoken({"So", "Alice", "Smith", "-"}), 0, std::nullopt, "a stop word first"},
        {spoken({"Alice,", "Bob,", "Carol.", "So"}), 0, Match{2, Kind::list, false}, "list"},
        {spoken({"Alice,", "Bob,"}), 0, std::nullopt, "a list of two words"},
        {spoken({"Okay.", "Alice", "Smith:"}), 1, Match{2, Kind::colon, false}, "after a sentence"},
        {spoken({"okay", "Alice", "Smith:"}), 1, std::nullopt, "inside a sentence"},
        {spoken({"Alice", "Smith:"}), 2, std::nullopt, "start past the end"},
    };
    for (const auto& c : cases) EXPECT_EQ(Label::match(c.words, c.start, prompt()), c.match) << c.why;
    // With an empty prompt set a dash label can't be confirmed, so the same words that matched
    // above give nothing.
    EXPECT_EQ(Label::match(spoken({"Alice", "Smith", "-", "Hello"}), 0, {}), std::nullopt) << "no prompt, no dash";
}

TEST(DeepTranscribedLabel, HeardSpanAndIsHeard) {
    const std::vector<DeepTranscribedWord> alice{{" Alice", 0.0, 0.7, std::nullopt}, {" Smith:", 0.8, 1.5, 0.5}};
    // The span reaches past the label's own times, 0.0 to 1.5: two seconds after it for both
    // kinds, and before it two seconds for a colon but only half a second for a dash. So a colon
    // gives 0.0 - 2.0 and 1.5 + 2.0. A start below zero isn't clamped here.
    EXPECT_EQ(Label::heardSpan(alice, Kind::colon), (Label::Window{-2.0, 3.5}));
    EXPECT_EQ(Label::heardSpan(alice, Kind::dash), (Label::Window{-0.5, 3.5}));
    // Without words the margins are laid around time zero.
    EXPECT_EQ(Label::heardSpan({}, Kind::colon), (Label::Window{-2.0, 2.0}));
    EXPECT_EQ(Label::heardSpan({}, Kind::list), (Label::Window{-0.5, 2.0}));

    // The last argument is the set of words heard near the label. A colon label needs both of its
    // names there, while one of the two is enough for a dash label.
    EXPECT_FALSE(Label::isHeard(alice, Kind::colon, {"alice"}));
    EXPECT_TRUE(Label::isHeard(alice, Kind::colon, {"alice", "smith"}));
    EXPECT_TRUE(Label::isHeard(alice, Kind::dash, {"alice"}));
    EXPECT_FALSE(Label::isHeard(alice, Kind::colon, {}));
    EXPECT_TRUE(Label::isHeard(spoken({"Dr.", "Alice:"}), Kind::colon, {"alice"})) << "titles are left out";
    EXPECT_FALSE(Label::isHeard(spoken({"van", "Dyke"}), Kind::dash, {"van"})) << "particles do not count";
    // Titles and particles are taken out before the comparison, so a label made only of them
    // counts as not heard, even when the title itself was.
    EXPECT_FALSE(Label::isHeard(spoken({"Dr."}), Kind::colon, {"dr"})) << "no names at all";
}

TEST(DeepTranscribedLabel, FromPromptNeedsEverySignificantWord) {
    EXPECT_TRUE(Label::fromPrompt(spoken({"Dr.", "Carol", "van", "Dyke:"}), prompt()));
    EXPECT_FALSE(Label::fromPrompt(spoken({"Mary", "Jones"}), prompt()));
    // A title and a single initial are both too weak to tie a label to the prompt, so no word is
    // left to compare and the answer is false.
    EXPECT_FALSE(Label::fromPrompt(spoken({"Dr.", "J."}), prompt())) << "no significant word";
    EXPECT_FALSE(Label::fromPrompt(spoken({"Alice"}), {}));
    EXPECT_TRUE(Label::fromPrompt(spoken({"Alice", "-Unheard"}), prompt())) << "a leading hyphen is skipped";
    EXPECT_FALSE(Label::fromPrompt({}, prompt()));
}

TEST(DeepTranscribedLabel, CountRemovesLabelsNobodySaid) {
    const auto words = spoken({"Alice", "Smith:", "we", "ship.", "Bob", "Jones", "-Today", "we", "go."});
    std::vector<std::string> seen;
    // The predicate answers whether the label was said; false means it is removed. It also records
    // each slice it gets, to show that " -Today" is not handed over as part of the label before
    // it.
    const auto neverSaid = [&](Label::WordSlice label, Kind) {
        std::string text;
        for (const auto& word : label) text += word.text;
        seen.push_back(text);
        return false;
    };
    // The count holds labels first and then their words: two labels of two words each.
    EXPECT_EQ(Label::count(words, prompt(), neverSaid), (Label::Count{2, 4}));
    EXPECT_EQ(seen, (std::vector<std::string>{" Alice Smith:", " Bob Jones"}));
    EXPECT_EQ(words[6].text, " -Today") << "the caller's words are not changed";

    // Keeping the dash label leaves only "Alice Smith:", which is one label of two words.
    const auto dashesSaid = [](Label::WordSlice, Kind kind) { return kind == Kind::dash; };
    EXPECT_EQ(Label::count(words, prompt(), dashesSaid), (Label::Count{1, 2}));

    // The hyphen of the removed label's next word goes: "-Mary" would be
    // skipped by the prompt test, " Mary" is not in the prompt.
    const auto chained = spoken({"Alice", "Smith", "-Mary", "Jones", "-", "Hi."});
    EXPECT_EQ(Label::count(chained, prompt(), [](Label::WordSlice, Kind) { return false; }), (Label::Count{1, 2}));
}

TEST(DeepTranscribedLabel, StripKeepsTheWordsAroundRemovedLabels) {
    const auto never = [](Label::WordSlice, Kind) { return false; };
    const auto words = spoken({"Alice", "Smith", "-Today", "we", "go.", "Bob", "Jones:", "Fine."});
    const auto stripped = Label::strip(words, prompt(), never);
    // Of the eight words, those at 0, 1, 5 and 6 go, so the kept ones come from 2, 3, 4 and 7.
    EXPECT_EQ(stripped.removed, (Label::Count{2, 4}));
    std::vector<std::string> texts;
    for (const auto& word : stripped.words) texts.push_back(word.text);
    EXPECT_EQ(texts, (std::vector<std::string>{" Today", " we", " go.", " Fine."}))
        << "the next word loses the label's hyphen; the other words stay as they were";
    EXPECT_EQ(stripped.words[3], words[7]) << "times and probabilities stay";

    const auto said = [](Label::WordSlice, Kind) { return true; };
    // Nothing is removed, so even the hyphen of "-Today" stays: it is cut only along with its
    // label.
    EXPECT_EQ(Label::strip(words, prompt(), said), (Label::Stripped{words, {}})) << "labels someone said stay";
}

TEST(DeepTranscribedLabel, Unhyphenated) {
    EXPECT_EQ(Label::unhyphenated(" -Hello"), " Hello");
    EXPECT_EQ(Label::unhyphenated(" Today"), " Today");
    // A word that was only a hyphen keeps a space in its place.
    EXPECT_EQ(Label::unhyphenated("-"), " ");
    // White space after the mark is ignored, and a blank word ends no sentence.
    EXPECT_EQ(Label::endsSentence(" there. "), true);
    EXPECT_EQ(Label::endsSentence(" okay"), false);
    EXPECT_EQ(Label::endsSentence("   "), false);
}

}  // namespace DeepTranscribedLabelTests
}  // namespace auren
