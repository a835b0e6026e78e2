/*
 * Checks the step that gathers everything a projection needs, and the step that assembles the
 * finished projection. ProjectionBuilder::context takes the run, transcript, recognition result,
 * names and echo mask and works out echo words, echo clusters and usable matches.
 * ProjectionBuilder::make then adds the journal, its outcomes and the state, and yields the edit
 * lists, the turns and speakers, and the short interjections. judgedUnder and unjoined derive a
 * changed context or projection from an existing one, and must agree with building it anew.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "EchoMaskTestSupport.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace ProjectionBuilderTests {

// Takes no score, so the support builder's default applies; nothing in these tests depends on it.
SpeakerTurn turn(std::string id, std::string track, double start, double end, std::optional<std::string> speakerID,
                 std::optional<std::string> clusterID, std::vector<WordSpan> spans) {
    return testsupport::speakerTurn(std::move(id), std::move(track), start, end, std::move(speakerID), std::move(clusterID),
                                    std::move(spans));
}

SessionSpeaker speaker(std::string id, std::int64_t ordinal, std::vector<std::string> clusters) {
    return SessionSpeaker{std::move(id), ordinal, std::nullopt, std::nullopt, LabelProvenance::diarizer(),
                          std::move(clusters)};
}

// Microphone segment "m": twenty measured words, word k from 0.5 k to
// 0.5 k + 0.3 s; "e": the same words heard on a track named "Mic".
Transcript echoTranscript() {
    Transcript t;
    t.id = "tr";
    // Both segments have the same word times, so only the exact track name can make one of them
    // echo and not the other.
    for (const std::string track : {"mic", "Mic"}) {
        TranscriptSegment s;
        s.id = track == "mic" ? "m" : "e";
        s.track = track;
        s.start = 0;
        s.end = 10;
        // Word 9 ends at 4.8 s and word 10 starts at 5.0 s, so a mask that ends at 5 s falls
        // between two words and never cuts through one.
        for (int k = 0; k < 20; ++k) s.words.push_back(TimedWord{"w", 0.5 * k, 0.5 * k + 0.3, 2 * k, 1, std::nullopt});
        t.segments.push_back(s);
    }
    return t;
}

// Echo before 5 s, quiet after: words 0..9 of "m" are echo, 10..19 are not.
using EchoMaskFrames::echoBefore;

// A cluster becomes echo from a share of six in ten, the limit included: mic:A has exactly 6 of 10
// and mic:B only 5 of 10. A turn without any word that can be counted has no share, so its cluster
// is no echo cluster. Spans past the end of a segment or in an unknown segment must do no harm.
TEST(ProjectionBuilder, EchoClustersNeedSixInTenEchoWordsOnTheMicrophone) {
    DiarizationRun run;
    run.id = "run";
    run.turns = {turn("T1", "mic", 1, 5, "s1", "mic:A", {{"m", 4, 14}}),        // words 4..9 echo: 6 of 10
                 turn("T2", "mic", 2, 7, "s2", "mic:B", {{"m", 5, 15}}),        // 5 of 10
                 turn("T3", "system", 0, 5, "s3", "system:X", {{"m", 0, 10}}),  // not the microphone
                 turn("T4", "Mic", 0, 5, "s4", "Mic:Y", {{"m", 0, 10}}),        // "Mic" is no microphone
                 turn("T5", "mic", 0, 5, "s5", "mic:C", {{"m", 0, 2}, {"m", 18, 25}, {"nope", 0, 9}}),
                 turn("T6", "mic", 0, 5, "s6", "mic:D", {{"m", 0, 4}}),
                 turn("T7", "mic", 0, 5, "s7", "mic:E", {{"nope", 0, 4}, {"m", 3, 3}})};  // no word to count
    // Dropped words are never echo again: T6 has 2 echo words of 4, not 4.
    run.droppedWords = {DroppedWords{{{"m", 0, 2}}, "echo"}};
    const auto with = ProjectionBuilder::context(run, echoTranscript(), std::nullopt, {}, echoBefore(5.0));
    EXPECT_EQ(with.echoClusters, (std::set<std::string>{"mic:A"}));
    // Both segments are counted, whatever their track; only the echo words are limited to the
    // microphone.
    EXPECT_EQ(with.wordCounts, (std::map<std::string, std::int64_t>{{"m", 20}, {"e", 20}}));
    // Word 0 lies in the echo period but was already dropped by the run, so it is not reported a
    // second time.
    EXPECT_FALSE(with.echoWords.contains(WordRef{"m", 0}));
    EXPECT_TRUE(with.echoWords.contains(WordRef{"m", 9}));
    EXPECT_FALSE(with.echoWords.contains(WordRef{"m", 10}));
    // Word 5 of "e" has the same time as echo word 5 of "m" and is still spared, because its track
    // is "Mic".
    EXPECT_FALSE(with.echoWords.contains(WordRef{"e", 5}));
    EXPECT_EQ(with.acousticEcho, echoBefore(5.0));
    EXPECT_TRUE(with.joinsSameNames);

    // Without a mask there is nothing to judge, and even the word counts stay empty.
    const auto without = ProjectionBuilder::context(run, echoTranscript(), std::nullopt, {}, std::nullopt);
    EXPECT_TRUE(without.echoWords.empty());
    EXPECT_TRUE(without.echoClusters.empty());
    EXPECT_TRUE(without.wordCounts.empty());
    EXPECT_FALSE(without.acousticEcho.has_value());
}

// Judging a context again from the echo words a mask finds gives the context
// built under that mask, whatever the context was judged under before.
TEST(ProjectionBuilder, JudgedUnderAnotherMaskIsBuiltUnderIt) {
    DiarizationRun run;
    run.id = "run";
    run.turns = {turn("T1", "mic", 1, 5, "s1", "mic:A", {{"m", 4, 14}}),
                 turn("T2", "mic", 0, 5, "s2", "mic:B", {{"m", 0, 4}})};
    // The exclusions decide the result for mic:B. Of words 0 to 3 the first two are dropped and
    // word 3 is edited below, which leaves one echo word in four; without exclusions all four
    // would count.
    run.droppedWords = {DroppedWords{{{"m", 0, 2}}, "echo"}};
    Transcript transcript = echoTranscript();
    transcript.segments[0].fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{3, 4, "v", TranscriptWordFixKind::reviewEdit, 1, std::nullopt}};
    // judgedUnder receives finished echo spans, so the caller has to leave out the same words that
    // context leaves out by itself: those edited in review and those already dropped. With a
    // different set the comparison below would fail.
    std::unordered_set<WordRef> excluded = EchoFilter::reviewEditedWords(transcript);
    excluded.merge(EchoFilter::words(run.droppedWords[0].spans));
    const AcousticEchoMask echo = echoBefore(5.0);
    // A real mask that finds no echo, which is a different case from having no mask. make returns
    // an optional that is read here without a check, so its input has to be valid.
    const AcousticEchoMask quiet = *AcousticEchoMask::make(std::vector<std::uint8_t>(700, 0),
                                                           std::vector<std::int8_t>(700, -100));
    const auto built = [&](const std::optional<AcousticEchoMask>& mask) {
        return ProjectionBuilder::context(run, transcript, std::nullopt, {}, mask);
    };
    // Makes sure the data really yields an echo cluster. Otherwise the comparisons below could
    // pass with nothing to compare.
    ASSERT_EQ(built(echo).echoClusters, (std::set<std::string>{"mic:A"}));
    const struct {
        const char* name;
        std::optional<AcousticEchoMask> from;
        AcousticEchoMask to;
    } cases[] = {
        {"no mask, then echo", std::nullopt, echo},
        {"quiet, then echo", quiet, echo},
        {"echo, then quiet", echo, quiet},
    };
    // Both directions matter: echo has to be added when the new mask finds some, and old echo
    // words and clusters have to go when it finds none.
    for (const auto& c : cases) {
        const auto judged = ProjectionBuilder::judgedUnder(built(c.from), c.to,
                                                           EchoFilter::acousticEchoSpans(transcript, c.to, excluded));
        // Compares the whole context, so a field left over from the earlier mask would show up
        // here.
        EXPECT_EQ(judged, built(c.to)) << c.name;
    }
}

// The stored name is wrong on purpose, to show that context replaces it with the present name of
// the person.
SpeakerMatch match(std::string speakerID, std::string profileID) {
    return SpeakerMatch{std::move(speakerID), profileID, "stale name", 0.1, RecognitionTier::likely};
}

TEST(ProjectionBuilder, RecognitionCountsOnlyForThisRunAndNamedPeople) {
    DiarizationRun run;
    run.id = "run";
    RecognitionResult recognition;
    recognition.runID = "run";
    recognition.matches = {match("s1", "P"), match("s1", "blank"), match("s2", "unknown"), match("s2", "Q")};
    recognition.mergeSuggestions = {{{"s1", "s2"}, "P"}, {{"s1", "s3"}, "blank"}};
    // A name of white space only counts as no name, so "blank" loses its match and its merge
    // suggestion. " Quinn " is kept with its spaces: the name is tested for content but not
    // trimmed.
    const std::map<std::string, std::string> names{{"P", "Pia"}, {"Q", " Quinn "}, {"blank", " \t\n"}};

    const auto context = ProjectionBuilder::context(run, {}, recognition, names, std::nullopt);
    EXPECT_EQ(context.profileNames, (std::map<std::string, std::string>{{"P", "Pia"}, {"Q", " Quinn "}}));
    ASSERT_EQ(context.matches.at("s1").size(), 1u);
    EXPECT_EQ(context.matches.at("s1")[0].profileName, "Pia");
    ASSERT_EQ(context.matches.at("s2").size(), 1u);
    EXPECT_EQ(context.matches.at("s2")[0].profileID, "Q");
    EXPECT_EQ(context.mergeSuggestions, (std::vector<MergeSuggestion>{{{"s1", "s2"}, "P"}}));

    // Speaker ids mean something only within one run, so a result for another run contributes
    // neither matches nor suggestions, even though its ids fit.
    recognition.runID = "another run";
    const auto other = ProjectionBuilder::context(run, {}, recognition, names, std::nullopt);
    EXPECT_TRUE(other.matches.empty());
    EXPECT_TRUE(other.mergeSuggestions.empty());
}

// Without a batch the entry stands alone, and undo then refers to it by its own id.
ProjectionJournalEntry entry(std::string id, SpeakerEditAction action, std::optional<std::string> batch = {}) {
    return ProjectionJournalEntry{std::move(id), std::move(action), std::nullopt, std::move(batch)};
}

// The kinds are chosen for the count of turn edits: an applied merge counts as one, an applied
// rename does not.
const SpeakerEditAction renameAction{SpeakerEditAction::Rename{"s1", "Ada"}};
const SpeakerEditAction mergeAction{SpeakerEditAction::Merge{"s2", "s1"}};
const SpeakerEditAction splitAction{SpeakerEditAction::SplitTurn{"T1", WordRef{"m", 1}}};

TEST(ProjectionBuilder, EditListsAndTheLastUndoableBatch) {
    using O = ProjectionOutcome;
    // Outcomes belong to journal entries by position. The last undoable batch is that of the last
    // applied entry, or the entry's own id if it has none. With B reverted this falls back to A
    // and gives "b1". Revert entries appear in none of the counts.
    const struct {
        std::string label;
        std::vector<ProjectionJournalEntry> journal;
        std::vector<ProjectionOutcome> outcomes;
        std::optional<std::string> lastUndoable;
        std::int64_t turnEdits;
        std::string description;
    } cases[] = {
        {"no edits", {}, {}, std::nullopt, 0,
         "SpeakerProjection(runID: run, transcriptID: tr, speakers: 0, turns: 0, applied: 0, reverted: 0, stale: 0, "
         "otherRun: 3)"},
        {"A in b1, then B alone",
         {entry("A", renameAction, "b1"), entry("B", mergeAction)},
         {O::applied(), O::applied()}, "B", 1,
         "SpeakerProjection(runID: run, transcriptID: tr, speakers: 0, turns: 0, applied: 2, reverted: 0, stale: 0, "
         "otherRun: 3)"},
        {"B reverted",
         {entry("A", renameAction, "b1"), entry("B", splitAction), entry("R", SpeakerEditAction{SpeakerEditAction::Revert{"B"}})},
         {O::applied(), O::reverted(), O::revert()}, "b1", 0,
         "SpeakerProjection(runID: run, transcriptID: tr, speakers: 0, turns: 0, applied: 1, reverted: 1, stale: 0, "
         "otherRun: 3)"},
        {"only stale entries and reverts",
         {entry("S", mergeAction, "b2"), entry("R", SpeakerEditAction{SpeakerEditAction::Revert{"x"}})},
         {O::stale("the speaker no longer exists"), O::revert()}, std::nullopt, 0,
         "SpeakerProjection(runID: run, transcriptID: tr, speakers: 0, turns: 0, applied: 0, reverted: 0, stale: 1, "
         "otherRun: 3)"},
        {"outcomes shorter than the journal",
         {entry("A", mergeAction), entry("B", mergeAction)}, {O::applied()}, "A", 1,
         "SpeakerProjection(runID: run, transcriptID: tr, speakers: 0, turns: 0, applied: 1, reverted: 0, stale: 0, "
         "otherRun: 3)"},
    };
    ProjectionContext context;
    context.run.id = "run";
    context.run.transcriptID = "tr";
    for (const auto& c : cases) {
        // An empty state is enough, since the edit lists and counts come from the journal and its
        // outcomes. The 3 is passed through as the number of edits for other runs.
        const auto p = ProjectionBuilder::make(context, c.journal, c.outcomes, ProjectionState{}, 3);
        EXPECT_EQ(p.lastUndoableBatchID, c.lastUndoable) << c.label;
        EXPECT_EQ(p.appliedTurnEditCount(), c.turnEdits) << c.label;
        EXPECT_EQ(p.description(), c.description) << c.label;
        EXPECT_EQ(p.debugDescription(), c.description) << c.label;
        // Counts the whole journal, including reverts and entries without an outcome, so it can
        // exceed the sum of the counts in the description.
        EXPECT_EQ(p.editCount, static_cast<std::int64_t>(c.journal.size())) << c.label;
    }
    // The cases are picked by position here and below, so a case inserted before them would
    // silently change what is tested.
    const auto stale = ProjectionBuilder::make(context, cases[3].journal, cases[3].outcomes, ProjectionState{}, 0);
    EXPECT_EQ(stale.staleEdits, (std::vector<StaleEdit>{{"S", "the speaker no longer exists"}}));
    const auto reverted = ProjectionBuilder::make(context, cases[2].journal, cases[2].outcomes, ProjectionState{}, 0);
    EXPECT_EQ(reverted.appliedEditIDs, std::vector<std::string>{"A"});
    EXPECT_EQ(reverted.revertedEditIDs, std::vector<std::string>{"B"});
}

// Has text but no measured words, so spans count the words in the text: "we should go to the" is
// words 0 to 4, written as 0, 5.
TranscriptSegment estimated(std::string id, double start, double end, std::string text) {
    TranscriptSegment s;
    s.id = std::move(id);
    s.track = "mic";
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    return s;
}

// s1 says an unfinished sentence; "blue car" follows without a speaker,
// then a filler "um".
ProjectionContext interjectionContext() {
    DiarizationRun run;
    run.id = "run";
    run.transcriptID = "tr";
    run.speakers = {speaker("s1", 1, {"mic:A"})};
    // The "s1" inside the span is a segment id and has nothing to do with the speaker of the same
    // name.
    run.turns = {turn("T1", "mic", 0, 2, "s1", "mic:A", {{"s1", 0, 5}}),
                 turn("T2", "mic", 2.2, 2.8, std::nullopt, std::nullopt, {{"s2", 0, 2}}),
                 turn("T3", "mic", 6, 6.3, std::nullopt, std::nullopt, {{"s3", 0, 1}})};
    Transcript transcript;
    transcript.id = "tr";
    transcript.locale = "en-US";
    transcript.languages = std::vector<std::string>{"en"};
    transcript.segments = {estimated("s1", 0, 2, "we should go to the"), estimated("s2", 2.2, 2.8, "blue car"),
                           estimated("s3", 6, 6.3, "um")};
    return ProjectionBuilder::context(run, transcript, std::nullopt, {}, std::nullopt);
}

// "blue car" follows an unfinished sentence and is shown under s1, while "um" is hidden. The talk
// time stays at the 2 s of T1 and does not become 2.6, because attaching changes only the display.
TEST(ProjectionBuilder, InterjectionsAreShownButAddNoTalk) {
    const auto context = interjectionContext();
    const auto p = ProjectionBuilder::make(context, {}, {}, ProjectionState::make(context.run), 0);
    ASSERT_EQ(p.speakers.size(), 1u);
    EXPECT_DOUBLE_EQ(p.speakers[0].talkSeconds, 2);
    EXPECT_EQ(p.speakers[0].turnCount, 1);
    ASSERT_EQ(p.turns.size(), 3u);
    // The projected turns keep the plain result. Only the separate shown lists carry the attached
    // speaker and the interjection mark.
    EXPECT_EQ(p.turns[1].speakerID, std::nullopt);
    EXPECT_EQ(p.turns[1].interjection, std::nullopt);
    ASSERT_EQ(p.shownTurnsWithHidden.size(), 3u);
    EXPECT_EQ(p.shownTurnsWithHidden[1].speakerID, "s1");
    EXPECT_FALSE(p.shownTurnsWithHidden[1].uncertain);
    EXPECT_EQ(p.shownTurnsWithHidden[1].interjection, ShortInterjection::attached("s1"));
    EXPECT_EQ(p.shownTurnsWithHidden[2].interjection, ShortInterjection::hidden());
    // The default list leaves out hidden turns, so T2 follows T1 and T3 is missing.
    ASSERT_EQ(p.shownTurns.size(), 2u);
    EXPECT_EQ(p.shownTurns[1].id, "T2");
    // Comparing addresses proves that a stored list is returned and not a copy, so the reference
    // lives only as long as the projection.
    EXPECT_EQ(&p.turnsShown(true), &p.shownTurnsWithHidden);
    EXPECT_EQ(&p.turnsShown(false), &p.shownTurns);

    // A turn the user reassigned is never an interjection, even when the
    // reassignment left it without a speaker.
    auto state = ProjectionState::make(context.run);
    // T2 had no speaker before either, so the state looks the same with or without this edit. Only
    // the journal entry with its applied outcome tells that the user decided.
    const ProjectionJournalEntry taken =
        entry("E", SpeakerEditAction{SpeakerEditAction::ReassignTurns{{"T2"}, std::nullopt}});
    const auto assigned = ProjectionBuilder::make(context, {taken}, {ProjectionOutcome::applied()}, state, 0);
    EXPECT_FALSE(assigned.interjections.contains("T2"));
    EXPECT_TRUE(assigned.interjections.contains("T3"));
}

TEST(ProjectionBuilder, UnjoinedReprojectsWithoutJoiningSameNames) {
    auto context = interjectionContext();
    context.run.speakers.push_back(speaker("s2", 2, {"mic:B"}));
    // The run has to be complete before the state is made from it below; turns added to the
    // context later would not reach the state.
    context.run.turns.push_back(turn("T4", "mic", 8, 9, "s2", "mic:B", {{"s3", 0, 1}}));
    auto state = ProjectionState::make(context.run);
    state.speakers["s1"].explicitName = "Ada";
    state.speakers["s2"].explicitName = "ada";
    const auto joined = ProjectionBuilder::make(context, {}, {}, state, 2);
    ASSERT_EQ(joined.speakers.size(), 1u);
    EXPECT_TRUE(joined.joinsSameNames());
    // Projects again from the state and context kept in the joined projection, so no journal or
    // run has to be supplied.
    const auto apart = ProjectionBuilder::unjoined(joined);
    EXPECT_FALSE(apart.joinsSameNames());
    EXPECT_EQ(apart.speakers.size(), 2u);
    EXPECT_EQ(apart.otherRunEditCount, 2);
    // Only the view differs. If joining had changed the state, the two speakers could not be
    // separated again.
    EXPECT_EQ(apart.state, joined.state);
    // Applying it to a projection that is already unjoined changes nothing, so callers need not
    // check first.
    EXPECT_EQ(ProjectionBuilder::unjoined(apart), apart);
    EXPECT_FALSE(apart.acousticEcho().has_value());
}

}  // namespace ProjectionBuilderTests
}  // namespace auren
