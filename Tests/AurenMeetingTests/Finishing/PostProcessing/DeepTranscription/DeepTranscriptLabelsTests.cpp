/*
 * Checks how labels built from the prompt's names are taken out of heard segments unless somebody
 * really said them. SpokenWords gives the normalised words a track's reference holds in a stretch
 * of time, and withoutLabels asks it about the time around a label; a null pointer there means no
 * reference to ask. Segments with engine words are cut word by word and their start moves to the
 * first word kept, while segments with text alone are split at white space and keep their times.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptLabels.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptSpokenWords.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace DeepTranscriptLabelsTests {

namespace Guards = DeepTranscriptGuards;
using WordSet = DeepTranscribedLabel::WordSet;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The engine's words, each with its leading space, half a second long and
// one second apart from `from` on.
std::vector<DeepTranscribedWord> engineWords(double from, std::initializer_list<const char*> texts) {
    std::vector<DeepTranscribedWord> words;
    for (const char* text : texts) {
        words.push_back(DeepTranscribedWord{std::string(" ") + text, from, from + 0.5, 0.8});
        from += 1;
    }
    return words;
}

// Adds no separators, because each engine word brings its own leading space.
std::string joinedText(const std::vector<DeepTranscribedWord>& words) {
    std::string text;
    for (const auto& word : words) text += word.text;
    return text;
}

DeepHeardSegment heardWords(double start, std::vector<DeepTranscribedWord> words, std::string track = "microphone") {
    const double end = words.empty() ? start : words.back().end;
    // The order matters: braced initialisers are evaluated left to right, so joinedText reads the
    // words before the next one moves them away. The end is taken on the line above for the same
    // reason.
    return DeepHeardSegment{std::move(track), start, end, joinedText(words), std::move(words), -30, false};
}

// Leaves the engine words empty, which makes withoutLabels search the text itself.
DeepHeardSegment heardText(double start, double end, std::string text) {
    return DeepHeardSegment{"microphone", start, end, std::move(text), {}, -30, false};
}

TimedWord timed(std::string text, double start, double end) {
    return TimedWord{std::move(text), start, end, 0, 0, std::nullopt};
}

// The segment's own times and text count only when it has no timed words, so most callers leave
// them at their defaults.
TranscriptSegment recorded(std::optional<std::string> track, std::vector<TimedWord> words, double start = 0,
                           double end = 0, std::string text = "recorded") {
    return testsupport::trackSegment(std::move(track), start, end, std::move(text), std::move(words));
}

// Turns a result into one line for failure messages. It gives the number of words but not their
// texts or times, so two results that differ only there read the same.
std::string described(const Guards::LabelsRemoved& result) {
    if (!result.segment) return "no segment, labels " + std::to_string(result.labels);
    std::ostringstream out;
    out << "'" << result.segment->text << "' " << result.segment->start << "..." << result.segment->end << ", "
        << result.segment->words.size() << " words, labels " << result.labels;
    return out.str();
}

// Built on first use and then shared by the tests, which make their labels from the names in this
// prompt.
const WordSet& promptWords() {
    static const WordSet words = DeepTranscribedLabel::promptWords("Weekly sync. Alice Smith, Bob Jones, Kubernetes.");
    return words;
}

TEST(DeepTranscriptLabels, SpokenWordsOfAStretch) {
    const Guards::SpokenWords spoken({
        recorded("microphone", {timed("Alice", 9, 9.4), timed("Smith-Jones,", 9.5, 9.9)}),
        recorded("system", {timed("Bob", 9, 9.5)}),
        recorded(std::nullopt, {timed("Carol", 20, 20.5), timed("Dave", nan, 20)}),
        recorded("microphone", {timed("marathon", 0, 30)}),
        recorded("microphone", {}, 40, 42, "Two words"),
    });
    // The duration of "marathon", from 0 to 30 s. A search by start time has to reach back that
    // far, or a stretch beginning at 8 s would miss that word. The word with a NaN start must not
    // disturb the value.
    EXPECT_EQ(spoken.longest, 30);
    struct Case {
        std::string track;
        double from;
        double to;
        WordSet words;
        const char* why;
    };
    // No margin is added here: the stretch from 8 to 9.2 s takes "Alice" from 9 s but not the word
    // from 9.5 s, and the one from 9.45 s no longer has "Alice", which ended at 9.4 s. A word
    // ending exactly at 9.9 s still belongs to a stretch that starts there.
    const Case cases[] = {
        {"microphone", 8, 9.2, {"alice", "marathon"}, "normalised; a long word that began long before still counts"},
        {"microphone", 9.45, 10, {"smith", "jones", "marathon"}, "a word splits into its normalised pieces"},
        {"microphone", 9.9, 10, {"smith", "jones", "marathon"}, "both ends included"},
        {"system", 8, 10, {"bob"}, "only the track's own words"},
        {"system", 19, 21, {"carol"}, "and the words without a track; untimed ones are left out"},
        {"microphone", 41, 41.5, {"two", "words"}, "a segment without timed words gives its text's words"},
        {"other", 30.1, 35, {}, "nothing said"},
    };
    for (const Case& c : cases) EXPECT_EQ(spoken.words(c.track, c.from, c.to), c.words) << c.why;
}

TEST(DeepTranscriptLabels, LabelsNobodySaidGo) {
    using Reference = std::vector<TranscriptSegment>;
    // The four references hold the same two words and differ only in track or time. At 9 to 9.9 s
    // the words end just before the label at 10 s, so the check has to allow some time around a
    // label; 40 s lies well outside it.
    const Reference saidOnMic{recorded("microphone", {timed("Alice", 9, 9.4), timed("Smith", 9.5, 9.9)})};
    const Reference saidUntracked{recorded(std::nullopt, {timed("Alice", 9, 9.4), timed("Smith", 9.5, 9.9)})};
    const Reference saidOnSystem{recorded("system", {timed("Alice", 9, 9.4), timed("Smith", 9.5, 9.9)})};
    const Reference saidLater{recorded("microphone", {timed("Alice", 40, 40.4), timed("Smith", 40.5, 40.9)})};
    const auto labelled = heardWords(10, engineWords(10, {"Alice", "Smith:", "Hello."}));
    // The words of the labelled segment start at 10, 11 and 12 s, and the one that is kept holds
    // on to its own time, so the segment without its label starts at 12 s.
    const auto unlabelled = heardWords(12, engineWords(12, {"Hello."}));
    const auto mention = heardWords(10, engineWords(10, {"Thanks", "Alice."}));

    struct Case {
        DeepHeardSegment segment;
        std::optional<Reference> reference;
        Guards::LabelsRemoved expected;
        const char* why;
    };
    // In the dash row the hyphen belongs to the engine's next word, " -Hello". It has to go from
    // the word as well as from the segment's text, while the leading space stays so that the
    // joined words still give that text.
    const Case cases[] = {
        {heardWords(10, engineWords(10, {"Alice", "Smith:"})), std::nullopt, {std::nullopt, 1},
         "nothing but a label nobody said: no segment"},
        {heardWords(10, engineWords(10, {"Alice", "Smith:"})), Reference{}, {std::nullopt, 1},
         "an empty reference heard nothing"},
        {heardWords(10, engineWords(10, {"Alice", "Smith:", "Bob", "Jones:", "Hello."})), std::nullopt,
         {heardWords(14, engineWords(14, {"Hello."})), 2}, "two labels in a row both go"},
        {labelled, saidOnMic, {labelled, 0}, "a label said on its own track at about that time stays"},
        {labelled, saidUntracked, {labelled, 0}, "so does one said on no track"},
        {labelled, saidOnSystem, {unlabelled, 1}, "said only on another track: it goes"},
        {labelled, saidLater, {unlabelled, 1}, "said long after: it goes"},
        {heardWords(10, engineWords(10, {"Alice", "Smith", "-Hello", "there."})), std::nullopt,
         {DeepHeardSegment{"microphone", 12, 13.5, " Hello there.",
                           {{" Hello", 12, 12.5, 0.8}, {" there.", 13, 13.5, 0.8}}, -30, false},
          1},
         "a dash label: the next word loses its hyphen"},
        {mention, std::nullopt, {mention, 0}, "a name that is no label: unchanged"},
    };
    for (const Case& c : cases) {
        // No reference becomes a null pointer, an empty reference becomes a SpokenWords that holds
        // nothing; the labels go either way. The local variable keeps the object alive for the
        // call.
        const auto spoken = c.reference ? std::optional<Guards::SpokenWords>(*c.reference) : std::nullopt;
        const auto result = Guards::withoutLabels(c.segment, spoken ? &*spoken : nullptr, promptWords());
        EXPECT_EQ(result, c.expected) << c.why << ": " << described(result);
    }
}

TEST(DeepTranscriptLabels, TheStartMovesToTheFirstKeptWordButNeverEarlier) {
    // The words start at 8.5, 9.5 and 10.5 s, so the label begins before the segment's own start
    // of 10.2 s. The new start is the later of 10.2 and 10.5.
    auto early = heardWords(10.2, engineWords(8.5, {"Alice", "Smith:", "Hello."}));
    const auto later = Guards::withoutLabels(early, nullptr, promptWords());
    ASSERT_TRUE(later.segment);
    EXPECT_EQ(later.segment->start, 10.5) << "the first kept word";
    EXPECT_EQ(later.segment->end, early.end);

    // The same words with a segment start of 10.7 s: now the kept word at 10.5 s is the earlier of
    // the two, and the segment's start wins.
    auto late = heardWords(10.7, engineWords(8.5, {"Alice", "Smith:", "Hello."}));
    const auto kept = Guards::withoutLabels(late, nullptr, promptWords());
    ASSERT_TRUE(kept.segment);
    EXPECT_EQ(kept.segment->start, 10.7) << "a word before the segment's start does not move it earlier";
}

TEST(DeepTranscriptLabels, ASegmentWithoutWordsIsSearchedWordByWord) {
    struct Case {
        std::string text;
        std::optional<std::string> rest;
        int labels;
        const char* why;
    };
    // Only a text that lost a label is put together again from its pieces. That is why three
    // spaces shrink to one in the first row and survive in the fourth.
    const Case cases[] = {
        {"Alice Smith: Hello   there.", "Hello there.", 1, "the rest joined by single spaces"},
        {"Alice Smith -Hello there.", "Hello there.", 1, "the hyphen after a dash label goes"},
        {" Alice  Smith: ", std::nullopt, 1, "nothing but a label"},
        {"Hello   there.", "Hello   there.", 0, "no label: the text stays as it was"},
        {"  \n ", "  \n ", 0, "blank text: unchanged"},
    };
    for (const Case& c : cases) {
        const auto segment = heardText(10, 14, c.text);
        const auto result = Guards::withoutLabels(segment, nullptr, promptWords());
        EXPECT_EQ(result.labels, c.labels) << c.why;
        // Has to end the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(result.segment.has_value(), c.rest.has_value()) << c.why;
        if (!result.segment) continue;
        EXPECT_EQ(result.segment->text, *c.rest) << c.why;
        EXPECT_TRUE(result.segment->words.empty()) << c.why;
        // Without timed words nothing tells where the rest of the text begins, so the segment
        // keeps its full stretch.
        EXPECT_EQ(result.segment->start, 10) << c.why;
        EXPECT_EQ(result.segment->end, 14) << c.why;
    }
}

}  // namespace DeepTranscriptLabelsTests
}  // namespace auren
