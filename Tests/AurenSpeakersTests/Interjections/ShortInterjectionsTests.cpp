/*
 * Checks which short turns without a speaker are marked, either as hidden because they are mere
 * fillers or as attached to a neighbouring speaker. The first tests cover the text helpers:
 * tokens, sentence ends and the filler vocabulary of each language. The later ones build turns and
 * a transcript with small factories, pass them to classify and compare the whole map of marks by
 * turn ID. Turns and segments are tied by ID, since a turn's spans name the segment that holds its
 * words; a turn that earns no mark is absent from the map.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenSpeakers/Interjections/ShortInterjections.hpp"

namespace auren {
namespace ShortInterjectionsTests {

using Marks = std::map<std::string, ShortInterjection>;

// A segment without timed words: its words are its white-space tokens.
TranscriptSegment segment(std::string id, std::string text) {
    // The words vector stays empty on purpose. Filling it would replace the white-space tokens as
    // the segment's words and change the counts the tests rely on.
    TranscriptSegment s;
    s.id = std::move(id);
    s.start = 0;
    s.end = 1;
    s.text = std::move(text);
    return s;
}

Transcript transcript(std::vector<TranscriptSegment> segments, std::optional<std::vector<std::string>> languages,
                      std::string locale = "en-US") {
    Transcript t;
    t.locale = std::move(locale);
    t.languages = std::move(languages);
    t.segments = std::move(segments);
    return t;
}

// A turn over the first `words` words of the segment of the same id (all
// of them, for the short texts here).
ProjectedTurn turn(std::string id, std::optional<std::string> speakerID, double start, double end,
                   std::string track = "mic", std::int64_t words = 8) {
    // The span copies id before the next statement moves it away; building the spans inside the
    // initializer after the move could leave them naming an empty segment. The default of 8 words
    // may exceed the text, and it is the largest count the candidate test below still accepts.
    std::vector<WordSpan> spans{WordSpan{id, 0, words}};
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = start,
                         .end = end,
                         .speakerID = std::move(speakerID),
                         .spans = std::move(spans),
                         .assignmentScore = 1.0,
                         .timing = WordTimingQuality::estimated};
}

// The full result when turn "t" is hidden and nothing else is marked.
Marks hiddenT() { return Marks{{"t", ShortInterjection::hidden()}}; }

const std::vector<std::string> english{"en"};
const std::vector<std::string> french{"fr"};

TEST(ShortInterjections, TokensAreLowerCasedWordsWithoutEdgePunctuation) {
    const struct {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"  Oui, d\u2019accord. ", {"oui", "d'accord"}},
        {"(Mm-hmm!)", {"mm-hmm"}},
        {"\u00ABOUI\u00BB \u00C9T\u00C9", {"oui", "\u00E9t\u00E9"}},
        {"no\u00A0way\tthen\nnow", {"no", "way", "then", "now"}},
        {"x\u0301, 3pm.", {"x\u0301", "3pm"}},
        {"\u2014 ... !", {}},
        {"", {}},
    };
    // Edge marks go but inner ones stay, so "(Mm-hmm!)" keeps its hyphen, and a curly apostrophe
    // comes out straight so that both spellings of d'accord match one vocabulary entry. A
    // combining accent belongs to its letter and is not stripped as an edge mark. A piece made of
    // punctuation alone gives no token.
    for (const auto& c : cases) EXPECT_EQ(ShortInterjections::tokens(c.text), c.tokens) << c.text;
}

TEST(ShortInterjections, SentenceEndsLookPastQuotesAndClosingMarks) {
    const struct {
        std::string text;
        bool ends;
    } cases[] = {
        {"we are done.", true},
        {"Really?", true},
        {"Stop!", true},
        {"Wait\u2026", true},
        {"He said \u201Cstop.\u201D", true},
        {"(see above.)  ", true},
        {"\u00AB Arr\u00EAte. \u00BB", true},
        {"\u597D\u3002", true},
        {"we should look at", false},
        {"we should look at,", false},
        {"He said \u201Cstop\u201D", false},
        {"well;", false},
        {"", false},
        {" \u201D ) ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortInterjections::endsSentence(c.text), c.ends) << c.text;
}

TEST(ShortInterjections, FillerVocabularyByLanguage) {
    using ShortInterjections::Fillers;
    const struct {
        std::string identifier, code;
    } codes[] = {{"en-US", "en"}, {"EN", "en"}, {"en_GB", "en"}, {"-fr-CA", "fr"}, {"--_", ""}, {"", ""}};
    // The code is the first non-empty part between hyphens or underscores, in lower case;
    // separators alone give an empty code.
    for (const auto& c : codes) EXPECT_EQ(Fillers::languageCode(c.identifier), c.code) << c.identifier;

    const struct {
        std::string word, folded;
    } folds[] = {{"ummm", "um"},        {"umm", "um"},        {"hmmm", "hm"}, {"mm-hmm", "m-hm"},
                 {"d'accord", "d'acord"}, {"okay", "okay"}, {"\u00E9e\u0301", "\u00E9"}, {"", ""}};
    for (const auto& c : folds) EXPECT_EQ(Fillers::folded(c.word), c.folded) << c.word;

    const Fillers none(std::vector<std::string>{});
    // These sounds count in any language, even with no language given. Entries are stored folded,
    // which is why "mm-hmm" appears as "m-hm"; a new entry with a double letter would not match a
    // folded token.
    EXPECT_EQ(none.fillerWords(), (std::unordered_set<std::string>{"m", "hm", "mhm", "m-hm", "ok", "okay"}));
    EXPECT_TRUE(none.aloneWords().empty());
    const Fillers both(std::vector<std::string>{"en-CA", "fr", "EN"});
    EXPECT_TRUE(both.fillerWords().count("yeah") && both.fillerWords().count("d'acord"));
    // "a" and "an" come with English and are kept apart from the fillers, because they count just
    // when they are the whole turn. Naming English twice, as "en-CA" and "EN", changes nothing.
    EXPECT_EQ(both.aloneWords(), (std::unordered_set<std::string>{"a", "an"}));
}

TEST(ShortInterjections, FillerOnlyTurnsAreHidden) {
    // Each token must be a filler, and four are accepted but five are not. "a um" stays visible
    // because "a" is no filler beside another word. An absent language list falls back to the
    // locale, while an empty list is taken as it is: "Yeah" is then kept even under "en-US", and
    // "okay" is still hidden. Text without tokens is not a filler.
    const struct {
        std::string text;
        std::optional<std::vector<std::string>> languages;
        std::string locale;
        bool hidden;
    } cases[] = {
        {"Um...", english, "", true},
        {"Ummmm", english, "", true},
        {"Mm-hmm.", std::vector<std::string>{"de"}, "", true},
        {"Mm-hmm.", french, "", true},
        {"yeah, yeah.", english, "", true},
        {"yeah, yeah.", french, "", false},
        {"Oui, d'accord.", french, "", true},
        {"Oui, d\u2019accord.", french, "", true},
        {"Oui, d'accord.", english, "", false},
        {"A", english, "", true},
        {"an.", english, "", true},
        {"a cat", english, "", false},
        {"a um", english, "", false},
        {"a", french, "", false},
        {"Yeah", std::nullopt, "en-US", true},
        {"Yeah", std::nullopt, "fr-FR", false},
        {"Yeah", std::vector<std::string>{}, "en-US", false},
        {"okay", std::vector<std::string>{}, "en-US", true},
        {"a", std::vector<std::string>{}, "en-US", false},
        {"Right.", std::vector<std::string>{"EN_gb"}, "", true},
        {"um uh um uh", english, "", true},
        {"um uh um uh um", english, "", false},
        {"...", english, "", false},
    };
    for (const auto& c : cases) {
        // The turn is alone, so it has no neighbour to attach to: an empty map means it was not
        // taken for a filler.
        const auto marks = ShortInterjections::classify({turn("t", std::nullopt, 1, 2)},
                                                        transcript({segment("t", c.text)}, c.languages, c.locale), {});
        EXPECT_EQ(marks, c.hidden ? hiddenT() : Marks{}) << c.text;
    }
}

TEST(ShortInterjections, OnlyUnattributedShortTurnsTheUserLeftAloneAreCandidates) {
    // "um" with N timed words, all placed at its start: one token behind N
    // recognizer words.
    const auto manyWords = [](std::string id, int count) {
        TranscriptSegment s = segment(std::move(id), "um");
        for (int i = 0; i < count; ++i) s.words.push_back(TimedWord{"um", 0, 1, 0, 2, std::nullopt});
        return s;
    };
    // The fix covers words first..<end of its segment. The replaced text "uh" is the same in each
    // case, so the outcome turns on the kind and the range alone.
    const auto fixed = [](std::string id, std::string text, TranscriptWordFixKind kind, std::int64_t first,
                          std::int64_t end) {
        TranscriptSegment s = segment(std::move(id), std::move(text));
        s.fixes = std::vector<TranscriptWordFix>{TranscriptWordFix{first, end, "uh", std::move(kind), {}, {}}};
        return s;
    };
    auto base = [] { return turn("t", std::nullopt, 1, 2); };
    // Each row departs from the plain candidate in one respect, so a failure points at one rule. A
    // fix by the user on a single word of the turn is enough to keep it visible, whereas a
    // vocabulary fix is not the user's doing. The range 1..<3 on two words is unsound and ignored
    // as a whole; clamping it to word 1 would wrongly protect the turn.
    const struct {
        std::string label;
        ProjectedTurn turn;
        TranscriptSegment segment;
        std::unordered_set<std::string> assigned;
        bool hidden;
    } cases[] = {
        {"a candidate", base(), segment("t", "um"), {}, true},
        {"with a speaker", turn("t", "S1", 1, 2), segment("t", "um"), {}, false},
        {"reassigned", [&] { auto t = base(); t.reassigned = true; return t; }(), segment("t", "um"), {}, false},
        {"modified", [&] { auto t = base(); t.modified = true; return t; }(), segment("t", "um"), {}, false},
        {"assigned by an edit", base(), segment("t", "um"), {"t"}, false},
        {"another turn assigned", base(), segment("t", "um"), {"u"}, true},
        {"eight recognizer words", turn("t", std::nullopt, 1, 2, "mic", 8), manyWords("t", 8), {}, true},
        {"nine recognizer words", turn("t", std::nullopt, 1, 2, "mic", 9), manyWords("t", 9), {}, false},
        {"review edit", base(), fixed("t", "uh um", TranscriptWordFixKind::reviewEdit, 1, 2), {}, false},
        {"review revert", base(), fixed("t", "uh um", TranscriptWordFixKind::reviewRevert, 0, 1), {}, false},
        {"live correction", base(), fixed("t", "uh um", TranscriptWordFixKind::liveCorrection, 0, 2), {}, false},
        {"vocabulary fix", base(), fixed("t", "uh um", TranscriptWordFixKind::term, 0, 2), {}, true},
        {"edit past the words", base(), fixed("t", "uh um", TranscriptWordFixKind::reviewEdit, 1, 3), {}, true},
        {"no such segment", base(), segment("other", "um"), {}, false},
    };
    for (const auto& c : cases) {
        const auto marks = ShortInterjections::classify({c.turn}, transcript({c.segment}, english), c.assigned);
        EXPECT_EQ(marks, c.hidden ? hiddenT() : Marks{}) << c.label;
    }

    // Spans that count no words do not count toward the limit.
    auto reversed = turn("t", std::nullopt, 1, 2, "mic", 8);
    // The span 5..<2 ends before it starts, so the turn still counts eight words and stays within
    // the limit.
    reversed.spans.push_back(WordSpan{"t", 5, 2});
    EXPECT_EQ(ShortInterjections::classify({reversed}, transcript({manyWords("t", 8)}, english), {}),
              (Marks{{"t", ShortInterjection::hidden()}}));
}

TEST(ShortInterjections, UserChangedWordsAreThoseOfSoundUserFixes) {
    TranscriptSegment s = segment("s", "one two three");
    // The first two fixes yield words 0 and 1..2. The ranges 2..<4 and -1..<1 do not fit three
    // words, so no word 3 or -1 shows up in the set.
    s.fixes = std::vector<TranscriptWordFix>{
        {0, 1, "", TranscriptWordFixKind::reviewEdit, {}, {}},
        {1, 3, "", TranscriptWordFixKind::liveCorrection, {}, {}},
        {2, 4, "", TranscriptWordFixKind::reviewRevert, {}, {}},
        {-1, 1, "", TranscriptWordFixKind::reviewRevert, {}, {}},
        {0, 3, "", TranscriptWordFixKind::correction, {}, {}},
    };
    TranscriptSegment other = segment("o", "a b");
    other.fixes = std::vector<TranscriptWordFix>{{1, 2, "", TranscriptWordFixKind::reviewRevert, {}, {}}};
    EXPECT_EQ(ShortInterjections::userChangedWords(transcript({s, other, segment("n", "x")}, english)),
              (std::unordered_set<WordRef>{{"s", 0}, {"s", 1}, {"s", 2}, {"o", 1}}));
}

// A fragment "the plan" (no filler) between a previous turn and a next one
// on the microphone track.
struct Neighbours {
    std::string previousText;
    std::optional<std::string> previousSpeaker;
    double gapBefore;
    std::optional<std::string> nextSpeaker;  // absent: no next turn
    double gapAfter;
    std::optional<std::string> attachedTo;
};

Marks classifyBetween(const Neighbours& c) {
    // The limits 1.5 and -0.5, like the 10.0 and 0.5 used here, are exact in binary, so the rows
    // on a limit hit it without rounding: 10 + 1.5 gives a start of 11.5 and a gap of exactly 1.5.
    const double previousEnd = 10.0;
    const double start = previousEnd + c.gapBefore;
    const double end = start + 0.5;
    std::vector<ProjectedTurn> turns{turn("p", c.previousSpeaker, 5.0, previousEnd),
                                     turn("x", std::nullopt, start, end)};
    std::vector<TranscriptSegment> segments{segment("p", c.previousText), segment("x", "the plan")};
    // No next speaker means no next turn at all, not a next turn without a speaker.
    if (c.nextSpeaker) {
        turns.push_back(turn("n", c.nextSpeaker, end + c.gapAfter, end + c.gapAfter + 3));
        segments.push_back(segment("n", "and so on"));
    }
    return ShortInterjections::classify(turns, transcript(segments, english), {});
}

TEST(ShortInterjections, FragmentsAttachToTheSpeakerAroundThem) {
    const std::optional<std::string> none;
    const std::string A = "A";
    const std::string B = "B";
    // An open sentence needs just the gap before to be in range. A finished one also needs a next
    // turn by the same speaker with its own gap in range. A NaN gap fails the range check, so
    // nothing is attached. In the last row the previous turn has no speaker either, but it is
    // first on its track and gets no mark of its own.
    const Neighbours cases[] = {
        // The previous speaker's sentence goes on: attached whatever follows.
        {"we should look at,", A, 0.25, B, 0.25, A},
        {"we should look at", A, 0.25, none, 0, A},
        {"he said \u201Cstop\u201D", A, 0.25, B, 0.25, A},
        // A finished sentence: only between two turns of one speaker.
        {"we are done.", A, 0.25, A, 0.25, A},
        {"we are done.", A, 0.25, B, 0.25, none},
        {"we are done.", A, 0.25, none, 0, none},
        {"Really?", A, 0.25, A, 0.25, A},
        {"Really?", A, 0.25, B, 0.25, none},
        {"Wait\u2026", A, 0.25, A, 0.25, A},
        {"Wait\u2026", A, 0.25, B, 0.25, none},
        {"he said \u201Cstop.\u201D", A, 0.25, A, 0.25, A},
        {"he said \u201Cstop.\u201D", A, 0.25, B, 0.25, none},
        // Gaps before: from 0.5 s of overlap to 1.5 s of silence.
        {"we should look at,", A, 1.5, none, 0, A},
        {"we should look at,", A, -0.5, none, 0, A},
        {"we should look at,", A, 1.6, none, 0, none},
        {"we should look at,", A, -0.6, none, 0, none},
        {"we should look at,", A, std::numeric_limits<double>::quiet_NaN(), A, 0.25, none},
        // Gaps after, for a finished sentence.
        {"we are done.", A, 0.25, A, 1.5, A},
        {"we are done.", A, 0.25, A, -0.5, A},
        {"we are done.", A, 0.25, A, 1.6, none},
        {"we are done.", A, 1.6, A, 0.25, none},
        // A previous turn without a speaker attaches nothing.
        {"we should look at,", none, 0.25, A, 0.25, none},
    };
    for (const auto& c : cases) {
        const Marks expected = c.attachedTo ? Marks{{"x", ShortInterjection::attached(*c.attachedTo)}} : Marks{};
        EXPECT_EQ(classifyBetween(c), expected)
            << c.previousText << " gap before " << c.gapBefore << " next " << c.nextSpeaker.value_or("none")
            << " gap after " << c.gapAfter;
    }
}

TEST(ShortInterjections, NeighboursAreTheTurnsOfTheSameTrackBeforeClassification) {
    const Transcript words = transcript(
        {segment("a", "we should look at,"), segment("b", "we are done."), segment("u1", "the plan,"),
         segment("u2", "the budget"), segment("s", "something else entirely and more"), segment("f", "um")},
        english);
    const auto unattributed = [](std::string id, double start, std::string track = "mic") {
        return turn(std::move(id), std::nullopt, start, start + 0.5, std::move(track));
    };
    // The neighbour is looked up on the turn's own track: with "s" on the system track in between,
    // "u1" still finds "a", 0.2 s before it. Speakers are read as they came in, so an attachment
    // does not carry on: "u2" follows "u1" by 0.1 s but stays unmarked. Hiding a filler needs no
    // neighbour.
    const struct {
        std::string label;
        std::vector<ProjectedTurn> turns;
        Marks marks;
    } cases[] = {
        {"no turns", {}, {}},
        {"first on its track", {unattributed("u1", 1), turn("a", "A", 1.6, 3)}, {}},
        {"first on its track, a filler", {unattributed("f", 1), turn("a", "A", 1.6, 3)},
         {{"f", ShortInterjection::hidden()}}},
        {"another track between",
         {turn("a", "A", 0, 1), turn("s", "B", 1, 1.2, "system"), unattributed("u1", 1.2)},
         {{"u1", ShortInterjection::attached("A")}}},
        {"the only earlier turn is on another track",
         {turn("a", "A", 0, 1, "system"), unattributed("u1", 1.2)},
         {}},
        // u2 follows u1, which has no speaker until this call attaches it.
        {"after an attached fragment",
         {turn("a", "A", 0, 1), unattributed("u1", 1.2), unattributed("u2", 1.8)},
         {{"u1", ShortInterjection::attached("A")}}},
        {"surrounded across another track",
         {turn("b", "A", 0, 1), unattributed("u2", 1.2), turn("s", "B", 1.3, 2, "system"), turn("a", "A", 1.8, 3)},
         {{"u2", ShortInterjection::attached("A")}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortInterjections::classify(c.turns, words, {}), c.marks) << c.label;
}

TEST(ShortInterjections, OnlyThePreviousTurnsLastSpanDecidesTheSentence) {
    const Transcript words =
        transcript({segment("done", "we are done."), segment("open", "and then,"), segment("x", "the plan")}, english);
    // Replaces the default span, which would name a segment "p" that this transcript does not
    // have.
    const auto previous = [](std::vector<WordSpan> spans) {
        auto t = turn("p", "A", 0, 1);
        t.spans = std::move(spans);
        return t;
    };
    // The gap of 0.2 s is in range and there is no next turn, so the mark depends solely on
    // whether the previous turn's sentence is open.
    const auto classifyAfter = [&](const ProjectedTurn& p) {
        return ShortInterjections::classify({p, turn("x", std::nullopt, 1.2, 1.7)}, words, {});
    };
    const Marks attachedToA{{"x", ShortInterjection::attached("A")}};
    EXPECT_EQ(classifyAfter(previous({{"done", 0, 3}, {"open", 0, 2}})), attachedToA);
    // The last span reads "we are done."; the open "and then," before it has no say.
    EXPECT_EQ(classifyAfter(previous({{"open", 0, 2}, {"done", 0, 3}})), Marks{});
    // Without spans the previous turn's text is empty, which ends no sentence.
    EXPECT_EQ(classifyAfter(previous({})), attachedToA);
}

}  // namespace ShortInterjectionsTests
}  // namespace auren
