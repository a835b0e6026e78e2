#include "AurenSpeech/Whisper/WhisperAgreement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace auren {
namespace WhisperAgreementTests {

// "the cat sat on the mat", each word 0.4 s with 0.1 s between.
WhisperStreamWord wordAt(const std::string& text, int index) {
    return {text, index * 0.5, index * 0.5 + 0.4, 0.9};
}

std::vector<WhisperStreamWord> hypothesis(const std::vector<std::string>& texts, int firstIndex = 0) {
    std::vector<WhisperStreamWord> words;
    for (std::size_t i = 0; i < texts.size(); ++i) words.push_back(wordAt(texts[i], firstIndex + static_cast<int>(i)));
    return words;
}

std::vector<std::string> textsOf(const std::vector<WhisperStreamWord>& words) {
    std::vector<std::string> texts;
    for (const auto& word : words) texts.push_back(word.text);
    return texts;
}

struct AgreementCase {
    const char* name;
    std::vector<std::vector<std::string>> decodes;  // each decode from the stream's start
    std::vector<std::string> finals;                // every final word, in order
    std::vector<std::string> volatiles;             // what the last decode left volatile
};

TEST(WhisperAgreement, WordsTwoDecodesAgreeOnBecomeFinal) {
    const std::vector<AgreementCase> cases = {
        {"growing hypotheses",
         {{"the"}, {"the", "cat", "sat"}, {"the", "cat", "sat", "on"}, {"the", "cat", "sat", "on", "the"}},
         {"the", "cat", "sat", "on"},
         {"the"}},
        {"a changed word stops the agreement there",
         {{"the", "cat"}, {"a", "cat", "sat"}, {"a", "cat", "sat"}},
         {"a", "cat", "sat"},
         {}},
        {"case and punctuation do not matter", {{"The", "cat,"}, {"the", "Cat."}}, {"the", "Cat."}, {}},
        {"no decode agrees", {{"the"}, {"a"}, {"one"}}, {}, {"one"}},
        {"a mark written where the window starts is no word",
         {{"the", "cat"}, {".", "the", "cat", "sat"}},
         {"the", "cat"},
         {"sat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperAgreement agreement;
        std::vector<std::string> finals;
        WhisperAgreementStep step;
        for (const auto& decode : c.decodes) {
            step = agreement.agree(hypothesis(decode));
            for (const auto& word : textsOf(step.finals)) finals.push_back(word);
        }
        EXPECT_EQ(finals, c.finals);
        EXPECT_EQ(textsOf(step.volatiles), c.volatiles);
    }
}

TEST(WhisperAgreement, TheWindowStartsAfterTheLastFinalWordAndNothingBeginsBeforeIt) {
    WhisperAgreement agreement;
    agreement.agree(hypothesis({"the", "cat"}));
    const WhisperAgreementStep first = agreement.agree(hypothesis({"the", "cat", "sat"}));
    EXPECT_EQ(textsOf(first.finals), (std::vector<std::string>{"the", "cat"}));
    EXPECT_DOUBLE_EQ(first.committedBefore, 0.0);
    EXPECT_DOUBLE_EQ(first.committed, 0.9);
    EXPECT_DOUBLE_EQ(agreement.committed(), 0.9);

    // The next window hears the end of "cat" again, and places "sat" too early.
    std::vector<WhisperStreamWord> next = {{"cat", 0.6, 0.85, 0.5}, {"sat", 0.8, 1.4, 0.9}, {"on", 1.5, 1.8, 0.9}};
    const WhisperAgreementStep second = agreement.agree(next);
    ASSERT_EQ(textsOf(second.finals), std::vector<std::string>{"sat"});
    EXPECT_DOUBLE_EQ(second.finals[0].start, 0.9);
    EXPECT_EQ(textsOf(second.volatiles), std::vector<std::string>{"on"});
}

TEST(WhisperAgreement, SkippingSettlesThePreviousWordsHeardBeforeTheCut) {
    struct SkipCase {
        const char* name;
        std::vector<WhisperStreamWord> previous;
        double time;
        std::vector<std::string> finals;
        std::vector<std::string> volatiles;
        double committed;
    };
    const std::vector<SkipCase> cases = {
        {"words ending by the cut", hypothesis({"the", "cat", "sat"}), 1.0, {"the", "cat"}, {"sat"}, 1.0},
        {"a word straddling the cut is settled with its audio",
         {{"the", 0.0, 0.4, 0.9}, {"important", 0.8, 1.3, 0.9}},
         1.0,
         {"the", "important"},
         {},
         1.3},
        {"words after the cut stay volatile", hypothesis({"cat", "sat"}, 1), 0.3, {}, {"cat", "sat"}, 0.3},
        {"nothing heard before", {}, 1.0, {}, {}, 1.0},
        // The model went on past what it heard, every word at the window's end.
        {"words squeezed into no time at the end are not settled",
         {{"the", 0.0, 0.3, 0.9}, {"team", 0.3, 0.6, 0.9}, {"finish", 0.99, 0.99, 0.2}, {"the", 0.99, 0.99, 0.2},
          {"team", 0.99, 0.99, 0.2}},
         1.0,
         {"the", "team"},
         {},
         0.99},
        {"a word of no time before the end is settled",
         {{"will", 0.2, 0.2, 0.9}, {"review", 0.2, 0.7, 0.9}},
         1.0,
         {"will", "review"},
         {},
         1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperAgreement agreement;
        agreement.agree(c.previous);
        const WhisperAgreementStep step = agreement.skipTo(c.time);
        EXPECT_EQ(textsOf(step.finals), c.finals);
        EXPECT_EQ(textsOf(step.volatiles), c.volatiles);
        EXPECT_DOUBLE_EQ(step.committed, c.committed);
        EXPECT_DOUBLE_EQ(agreement.committed(), c.committed);
        // The words left volatile are still compared with the next decode.
        EXPECT_EQ(textsOf(agreement.agree(c.previous).finals), c.volatiles);
    }
}

TEST(WhisperAgreement, FinishingMakesEveryWordFinal) {
    WhisperAgreement agreement;
    agreement.agree(hypothesis({"the", "cat"}));
    const WhisperAgreementStep step = agreement.finish(hypothesis({"a", "cat", "sat"}), 10.0);
    EXPECT_EQ(textsOf(step.finals), (std::vector<std::string>{"a", "cat", "sat"}));
    EXPECT_TRUE(step.volatiles.empty());
    EXPECT_DOUBLE_EQ(step.committed, 1.4);
}

// An agreement where two decodes made "the cat" final, the second with
// `before` after it (0.4 s words from 1.0 s), volatile.
WhisperAgreement afterTheCat(const std::vector<std::string>& before) {
    WhisperAgreement agreement;
    agreement.agree(hypothesis({"the", "cat"}));
    std::vector<std::string> second = {"the", "cat"};
    second.insert(second.end(), before.begin(), before.end());
    EXPECT_EQ(textsOf(agreement.agree(hypothesis(second)).finals), (std::vector<std::string>{"the", "cat"}));
    return agreement;
}

TEST(WhisperAgreement, TheLastDecodeKeepsWordsSqueezedIntoNoTimeAfterTheAudioEndedOnlyWhereTheDecodeBeforeHeardThem) {
    // "the cat" final (the settled audio ends at 0.9 s); the decode before
    // the last heard `before` after it; the input ends at 2 s.
    struct EndCase {
        const char* name;
        std::vector<std::string> before;
        std::vector<WhisperStreamWord> decoded;
        std::vector<std::string> finals;
    };
    const std::vector<EndCase> cases = {
        {"after a word that reaches the end", {},
         {{"sat", 1.0, 1.4, 0.9}, {"on", 1.5, 2.0, 0.9}, {"for", 2.0, 2.0, 0.9}, {"joining", 2.0, 2.0, 0.9}},
         {"sat", "on"}},
        {"heard by the decode before", {"sat", "on", "the"},
         {{"sat", 1.0, 2.0, 0.9}, {"on", 2.0, 2.0, 0.9}, {"the", 2.0, 2.0, 0.9}},
         {"sat", "on", "the"}},
        {"as far as the decode before heard them", {"sat", "on"},
         {{"sat", 1.0, 2.0, 0.9}, {"on", 2.0, 2.0, 0.9}, {"mat", 2.0, 2.0, 0.9}},
         {"sat", "on"}},
        {"after a word that ends before the end", {}, {{"sat", 1.0, 1.4, 0.9}, {"on", 2.0, 2.0, 0.9}}, {"sat", "on"}},
        {"a word of no time before the end", {}, {{"sat", 1.0, 1.0, 0.9}, {"on", 1.0, 2.0, 0.9}}, {"sat", "on"}},
        {"squeezed before a silence at the end", {},
         {{"sat", 1.0, 1.4, 0.9}, {"on", 1.4, 1.4, 0.9}, {"the", 1.4, 1.4, 0.9}},
         {"sat"}},
        {"squeezed before the silence where the decode before heard them", {"sat", "on", "the"},
         {{"sat", 1.0, 1.4, 0.9}, {"on", 1.4, 1.4, 0.9}, {"the", 1.4, 1.4, 0.9}},
         {"sat", "on", "the"}},
        {"squeezed just before the end", {},
         {{"sat", 1.0, 1.4, 0.9}, {"on", 1.9, 1.9, 0.9}},
         {"sat", "on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperAgreement agreement = afterTheCat(c.before);
        EXPECT_EQ(textsOf(agreement.finish(c.decoded, 2.0).finals), c.finals);
    }
}

// The decode before heard "sad he sat on the mat" after "the cat" (0.4 s a
// word from 1 s); the last decode begins otherwise, places "on" to the end
// of the audio at 3 s and squeezes words after it into no time.
TEST(WhisperAgreement, TheLastDecodeKeepsTheWordsItSqueezedWhereTheDecodeBeforeHeardThemAfterTheSameTwoWords) {
    struct AfterCase {
        const char* name;
        std::vector<std::string> before;
        bool beforeSqueezedItsLast;  // the decode before put its last word into no time
        std::vector<std::string> squeezed;
        std::vector<std::string> finals;
    };
    const std::vector<AfterCase> cases = {
        {"after the same two words", {"sad", "he", "sat", "on", "the", "mat"}, false, {"the", "mat"},
         {"said", "he", "sat", "on", "the", "mat"}},
        {"as far as it heard them", {"sad", "he", "sat", "on", "the", "mat"}, false, {"the", "hat"},
         {"said", "he", "sat", "on", "the"}},
        {"after other words", {"sad", "he", "sat", "in", "the", "mat"}, false, {"the", "mat"},
         {"said", "he", "sat", "on"}},
        {"not where it squeezed them too", {"sad", "he", "sat", "on", "mat"}, true, {"mat"},
         {"said", "he", "sat", "on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperAgreement agreement;
        agreement.agree(hypothesis({"the", "cat"}));
        std::vector<std::string> second = {"the", "cat"};
        second.insert(second.end(), c.before.begin(), c.before.end());
        std::vector<WhisperStreamWord> before = hypothesis(second);
        if (c.beforeSqueezedItsLast) before.back().start = before.back().end = before[before.size() - 2].end;
        agreement.agree(before);
        std::vector<WhisperStreamWord> last = hypothesis({"said", "he", "sat"}, 2);
        last.push_back({"on", 2.5, 3.0, 0.9});
        for (const auto& text : c.squeezed) last.push_back({text, 3.0, 3.0, 0.9});
        EXPECT_EQ(textsOf(agreement.finish(last, 3.0).finals), c.finals);
    }
}

TEST(WhisperAgreement, TheLastDecodeGetsBackTheFewWordsItLostAtItsStartWhereItGoesOnAsTheDecodeBefore) {
    // "the cat" final; the decode before the last heard `before` after it
    // (0.4 s words from 1.0 s); the last decode heard `decoded`, from 1.0 s.
    struct LostCase {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> decoded;
        std::vector<std::string> finals;
    };
    const std::vector<LostCase> cases = {
        {"two words lost", {"sat", "on", "the", "mat"}, {"the", "mat"}, {"sat", "on", "the", "mat"}},
        {"three words alike after them", {"sat", "on", "the", "mat", "today"}, {"on", "the", "mat", "today"},
         {"sat", "on", "the", "mat", "today"}},
        {"one word alike", {"sat", "on", "the"}, {"the", "rug"}, {"the", "rug"}},
        {"two alike of three", {"sat", "on", "the", "mat"}, {"the", "mat", "today"}, {"the", "mat", "today"}},
        {"more words lost than are taken back", {"a", "b", "c", "d", "e", "sat", "on"}, {"sat", "on"}, {"sat", "on"}},
        {"none lost", {"sat", "on"}, {"sat", "on", "the"}, {"sat", "on", "the"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperAgreement agreement = afterTheCat(c.before);
        const auto finals = agreement.finish(hypothesis(c.decoded, 2), 10.0).finals;
        EXPECT_EQ(textsOf(finals), c.finals);
        for (std::size_t index = 1; index < finals.size(); ++index) {
            EXPECT_GE(finals[index].start, finals[index - 1].end) << index;
            EXPECT_GE(finals[index].end, finals[index].start) << index;
        }
    }
    // A word the decode before squeezed into no time was not heard there.
    WhisperAgreement agreement;
    agreement.agree(hypothesis({"the", "cat"}));
    std::vector<WhisperStreamWord> second = hypothesis({"the", "cat"});
    second.push_back({"sat", 1.0, 1.0, 0.9});
    second.push_back({"on", 1.0, 1.4, 0.9});
    second.push_back({"the", 1.5, 1.9, 0.9});
    agreement.agree(second);
    EXPECT_EQ(textsOf(agreement.finish(hypothesis({"on", "the"}, 2), 10.0).finals),
              (std::vector<std::string>{"on", "the"}));
}

TEST(WhisperAgreement, TwoDecodesThatSkipWordsAnEarlierDecodeHeardBeforeTheWordsTheyAgreeOnSettleTheEarlierOnes) {
    // Three decodes of the same window: the first heard `earlier` (0.4 s
    // words from 0 s); the next two begin with "we should meet again" from
    // `agreedFrom` (the word at which they start).
    struct SkipCase {
        const char* name;
        std::vector<std::string> earlier;
        int agreedFrom;
        std::vector<std::string> finals;
    };
    const std::vector<SkipCase> cases = {
        {"four words skipped", {"sarah", "offered", "to", "write", "we", "should", "meet"}, 0,
         {"sarah", "offered", "to", "write", "we", "should", "meet"}},
        {"placed where the earlier decode placed them", {"sarah", "offered", "to", "write", "we", "should", "meet"}, 4,
         {"we", "should", "meet", "again"}},
        {"two words skipped", {"to", "write", "we", "should", "meet"}, 0, {"to", "write", "we", "should", "meet"}},
        {"placed less than a second earlier", {"write", "we", "should", "meet"}, 0, {"we", "should", "meet", "again"}},
        {"too few alike after them", {"sarah", "offered", "to", "write", "we", "should", "go"}, 0,
         {"we", "should", "meet", "again"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperAgreement agreement;
        EXPECT_TRUE(agreement.agree(hypothesis(c.earlier)).finals.empty());
        EXPECT_TRUE(agreement.agree(hypothesis({"we", "should", "meet", "again"}, c.agreedFrom)).finals.empty());
        const auto finals = agreement.agree(hypothesis({"we", "should", "meet", "again", "next"}, c.agreedFrom)).finals;
        EXPECT_EQ(textsOf(finals), c.finals);
        for (std::size_t index = 1; index < finals.size(); ++index) EXPECT_GE(finals[index].start, finals[index - 1].end);
    }
    // One word skipped, over a second of audio: the same window under the
    // same prompt would skip it again.
    {
        WhisperAgreement agreement;
        agreement.agree({{"monday.", 0.0, 1.0, 0.9}, {"we", 1.1, 1.4, 0.9}, {"should", 1.5, 1.9, 0.9},
                         {"meet", 2.0, 2.4, 0.9}});
        agreement.agree(hypothesis({"we", "should", "meet", "again"}));
        EXPECT_EQ(textsOf(agreement.agree(hypothesis({"we", "should", "meet", "again", "next"})).finals),
                  (std::vector<std::string>{"monday.", "we", "should", "meet"}));
    }
    // Skipped words the earlier decode squeezed into no time were not heard.
    {
        WhisperAgreement agreement;
        std::vector<WhisperStreamWord> earlier = hypothesis({"sarah", "offered", "to", "write", "we", "should", "meet"});
        earlier[1].end = earlier[1].start;
        agreement.agree(earlier);
        agreement.agree(hypothesis({"we", "should", "meet", "again"}));
        EXPECT_EQ(textsOf(agreement.agree(hypothesis({"we", "should", "meet", "again", "next"})).finals),
                  (std::vector<std::string>{"we", "should", "meet", "again"}));
    }
    // Fewer than three words agreed on are too few to tell.
    WhisperAgreement agreement;
    agreement.agree(hypothesis({"sarah", "offered", "to", "write", "we", "should"}));
    agreement.agree(hypothesis({"we", "should", "meet"}));
    EXPECT_EQ(textsOf(agreement.agree(hypothesis({"we", "should", "go"})).finals),
              (std::vector<std::string>{"we", "should"}));
}

TEST(WhisperAgreement, SameWordIgnoresCaseAndSurroundingPunctuationOnly) {
    struct WordCase {
        const char* a;
        const char* b;
        bool same;
    };
    for (const auto& c : {WordCase{"Hello,", "hello", true}, WordCase{"l'été", "L'été", true},
                          WordCase{"Été", "été", true}, WordCase{"cat", "cats", false}, WordCase{"", "a", false}}) {
        EXPECT_EQ(WhisperAgreement::sameWord(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

// Three times in a row is still said, a fourth is a loop; a run of four words
// or more is said once.
TEST(WhisperAgreement, ALoopIsAWordOrRunSaidMoreThanThreeTimesInARow) {
    auto split = [](const std::string& text) {
        std::vector<std::string> texts;
        std::string word;
        for (const char c : text + " ") {
            if (c != ' ') {
                word += c;
            } else if (!word.empty()) {
                texts.push_back(word);
                word.clear();
            }
        }
        return texts;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no no no we agree", "no no no we agree"},
        {"We we, we WE we agree", "We"},
        {"so we said we said we said we said it", "so we said"},
        {"a b c d a b c d a b c d a b c d e", "a b c d"},
        {"one two one two one two", "one two one two one two"},
        {"one two three one two three one two three", "one two three one two three one two three"},
        // Four words or more twice in a row: the end of the audio heard again.
        {"the testing started on monday the testing started on monday", "the testing started on monday"},
        {"testing started on monday the testing started on monday", "testing started on monday the"},
        {"testing started on monday testing started on", "testing started on monday testing started on"},
        // A word that loops inside ends the decode before it; a hyphenated
        // word is a word.
        {"or other-tab-tab-tab-tab-tab-tab topics", "or"},
        {"a well-known never-never-never land", "a well-known never-never-never land"},
        // So does a word with one mark over and over in it; three dots are
        // an ellipsis.
        {"prepare the summary \"Saraford\"\"\"\"\"\"\"\" teraite", "prepare the summary"},
        {"wait... what?!?! no", "wait... what?!?! no"},
        // Or a group of a few characters with a mark in it; a number's
        // groups of three digits up to a quintillion are a number.
        {"cost more than $2.00.00.00.00.00.00.00.00. 00.00.00.00", "cost more than"},
        {"that is what?!?!?!?! no", "that is"},
        {"about $1,000,000,000,000,000,000 or 1.000.000.000 at most", "about $1,000,000,000,000,000,000 or 1.000.000.000 at most"},
        {"about 1,000,000,000,000,000,000,000 in all", "about"},
        {"in 10000000 years", "in 10000000 years"},
        // A sentence over and over.
        {"ok we expect the first version to be ready at the end of the month we expect the first version to be "
         "ready at the end of the month we expect the first version to be ready at the end of the month we expect "
         "the first version to be ready at the end of the month we expect the",
         "ok we expect the first version to be ready at the end of the month"},
    };
    for (const auto& [decoded, kept] : cases)
        EXPECT_EQ(textsOf(WhisperAgreement::withoutLoop(hypothesis(split(decoded)))), split(kept)) << decoded;
}

// After "but the new computers cost more than expected" became final, the
// last decode's words as they become final.
TEST(WhisperAgreement, WordsOfTheLastFinalsHeardAgainAtTheStartOfADecodeAreLeftOut) {
    const std::vector<std::string> said = {"but", "the", "new", "computers", "cost", "more", "than", "expected."};
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"we", "agree"}, {"we", "agree"}},
        // Their end again.
        {{"expected", "we", "agree"}, {"we", "agree"}},
        {{"than", "Expected,", "we", "agree"}, {"we", "agree"}},
        // One word, then two of their end or more.
        {{"uh", "more", "than", "expected", "we", "agree"}, {"we", "agree"}},
        {{"uh", "expected", "we", "agree"}, {"uh", "expected", "we", "agree"}},
        // The two final words before three of their end or more, one of
        // them misheard; not two other words.
        {{"computers", "cast", "more", "than", "expected", "we", "agree"}, {"we", "agree"}},
        {{"uh", "cast", "more", "than", "expected", "we", "agree"}, {"uh", "cast", "we", "agree"}},
        {{"uh", "oh", "than", "expected", "we", "agree"}, {"uh", "oh", "than", "expected", "we", "agree"}},
        // A phrase of three of them or more from further back, after one
        // word or the two final words before it, one misheard.
        {{"but", "the", "new", "computers"}, {}},
        {{"the", "new", "computers", "we", "agree"}, {"we", "agree"}},
        {{"but", "then", "new", "computers", "cost", "we", "agree"}, {"we", "agree"}},
        {{"the", "new", "ones"}, {"the", "new", "ones"}},
    };
    for (const auto& [decoded, kept] : cases) {
        WhisperAgreement agreement;
        agreement.agree(hypothesis(said));
        ASSERT_EQ(textsOf(agreement.agree(hypothesis(said)).finals), said);
        EXPECT_EQ(textsOf(agreement.finish(hypothesis(decoded, 8), 10.0).finals), kept) << decoded.front();
    }
}

TEST(WhisperAgreement, ADecodeThatSaysThreeOfTheLastFinalWordsAgainLaterIsCutThereAndTheLastLosesOnlyThem) {
    // The model repeating what it was prompted with has lost its place there:
    // the next decode hears the rest again; after the last one none does.
    const std::vector<std::string> said = {"but", "the", "new", "computers", "cost", "more", "than", "expected."};
    struct RepeatCase {
        std::vector<std::string> decoded;
        std::vector<std::string> agreed;  // what a decode agreeing with the one before settles
        std::vector<std::string> last;    // what the last decode settles
    };
    const RepeatCase cases[] = {
        {{"we", "agree", "the", "new", "computers", "cost", "less"}, {"we", "agree"}, {"we", "agree", "less"}},
        {{"we", "want", "new", "computers", "soon"}, {"we", "want", "new", "computers", "soon"},
         {"we", "want", "new", "computers", "soon"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decoded[1]);
        WhisperAgreement agreeing;
        WhisperAgreement finishing;
        for (WhisperAgreement* agreement : {&agreeing, &finishing}) {
            agreement->agree(hypothesis(said));
            ASSERT_EQ(textsOf(agreement->agree(hypothesis(said)).finals), said);
        }
        agreeing.agree(hypothesis(c.decoded, 8));
        EXPECT_EQ(textsOf(agreeing.agree(hypothesis(c.decoded, 8)).finals), c.agreed);
        EXPECT_EQ(textsOf(finishing.finish(hypothesis(c.decoded, 8), 10.0).finals), c.last);
    }
}

TEST(WhisperAgreement, WithALeadAWordPlacedJustBeforeTheSettledAudioIsKeptAndTheFinalWordsThereAreNot) {
    // "the cat" final (the settled audio ends at 0.9 s), then the last decode.
    struct LeadCase {
        const char* name;
        std::vector<WhisperStreamWord> decoded;
        std::vector<std::string> withoutLead;
        std::vector<std::string> withLead;
    };
    const LeadCase cases[] = {
        {"the last final word heard again in the lead",
         {{"cat", 0.45, 0.8, 0.9}, {"sat", 0.8, 1.3, 0.9}}, {"sat"}, {"sat"}},
        {"a new word whose end the model places before the settled end",
         {{"sat", 0.7, 0.85, 0.9}, {"on", 1.0, 1.4, 0.9}}, {"on"}, {"sat", "on"}},
        {"a word ending before the lead", {{"sat", 0.1, 0.5, 0.9}, {"on", 1.0, 1.4, 0.9}}, {"on"}, {"on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double lead : {0.0, 0.3}) {
            WhisperAgreement agreement(lead);
            agreement.agree(hypothesis({"the", "cat"}));
            ASSERT_EQ(textsOf(agreement.agree(hypothesis({"the", "cat"})).finals), (std::vector<std::string>{"the", "cat"}));
            const WhisperAgreementStep step = agreement.finish(c.decoded, 10.0);
            EXPECT_EQ(textsOf(step.finals), lead > 0 ? c.withLead : c.withoutLead) << lead;
            // Nothing starts before the last final word ended.
            for (const auto& word : step.finals) EXPECT_GE(word.start, 0.9) << word.text;
        }
    }
}

}  // namespace WhisperAgreementTests
}  // namespace auren
