/*
 * Checks how the speaker labels of one transcript revision are carried onto the next, by comparing
 * a plan's run, edits, recognition and voice data with values written out by hand. Most tests
 * start from revision R1 labelled by run-1, may append edits to the stored journal, and then ask
 * for a plan against a changed transcript R2. The session helper reads its snapshot from disk on
 * each call, so whatever a test published or stored before that call decides the plan. Tests that
 * restore deleted words therefore need R2 published and a run on R2 stored as the head first. A
 * change that cannot be carried shows as a thrown message, and a session with nothing to carry as
 * an empty plan.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeakerTranscriptRetargetTests {

using testsupport::errorOf;
using testsupport::thrownMessage;
using Spans = std::vector<WordSpan>;
using Action = SpeakerEditAction;

// Stored data is stamped with this time and plans are asked for 600 seconds later, so a time equal
// to the later one shows that the plan set it instead of copying it.
const Date made = dateFromUnixSeconds(1'700'000'000);
const Date now = dateFromUnixSeconds(1'700'000'600);

// These texts are compared whole with the thrown error, so rewording a message in the code under
// test means changing it here as well.
const std::string journalIncomplete = "The speaker edits cannot all be read, so the labels cannot be kept.";
const std::string overlapping =
    "These words belong to overlapping speaker turns, so they cannot be edited together here yet; edit words that "
    "belong to the same turns.";
const std::string labelledAgain =
    "The speakers were labelled again after these words were deleted, so no speaker turn is known to hold them; "
    "they stay deleted.";
const std::string editLost = "A speaker edit cannot be kept across this word change.";

// The same plan is published twice, before and after its run is written. The first call has to
// fail because the head would name a run that is not stored.
TEST(SpeakerTranscriptRetarget, PublishesTheHeadOfAStoredRunOnly) {
    testsupport::TemporaryFolder root;
    const auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                              .source = AudioSource::microphone,
                                                              .locale = "en-US",
                                                              .backend = SpeechBackend::speech,
                                                              .env = testsupport::testEnv()});
    const auto session = archive->directory();
    archive->finish("complete", false);
    // Only the three ids are filled in, which is enough here because the plan is never computed,
    // just published.
    SpeakerTranscriptRetarget::Plan plan;
    plan.run.id = "run-2";
    plan.run.sessionID = archive->id();
    plan.run.transcriptID = "R2";

    EXPECT_EQ(errorOf([&] { SpeakerTranscriptRetarget::publishHead(plan, session, now, testsupport::testEnv()); }),
              AurenError::invalidInput("Speaker run run-2 does not exist in this session."));
    // Throwing is not enough: the refused call must also leave no head behind.
    EXPECT_EQ(SessionSpeakerStore::readHead(session, testsupport::testEnv()), std::nullopt);

    SessionSpeakerStore::writeRun(plan.run, session, testsupport::testEnv());
    SpeakerTranscriptRetarget::publishHead(plan, session, now, testsupport::testEnv());
    EXPECT_EQ(SessionSpeakerStore::readHead(session, testsupport::testEnv()), (SpeakerHead{1, "run-2", now}));
}

// --- The carry plan ---

// A segment of the microphone track whose words are measured, one second
// each from `start`, unless `times` gives their [start, end).
TranscriptSegment timed(std::string id, const std::vector<std::string>& words, double start,
                        std::vector<std::pair<double, double>> times = {}) {
    // The end and the empty text are provisional; both are completed as the words are added below.
    TranscriptSegment made = testsupport::segment(std::move(id), start, start + static_cast<double>(words.size()), "");
    made.track = "mic";
    for (std::size_t k = 0; k < words.size(); ++k) {
        // The space is added before the word's offset is read from the text size, so the offset
        // points at the word itself. For "a" and "b" the offsets are 0 and 2 in "a b". Offsets and
        // lengths count bytes.
        if (!made.text.empty()) made.text += " ";
        // A list of times shorter than the words covers just the leading ones. The others fall
        // back to their one-second slot: with a start of 5, the word at index 1 gets 5 + 1 = 6 to
        // 7.
        const auto [from, to] = k < times.size() ? times[k]
                                                 : std::pair{start + static_cast<double>(k),
                                                             start + static_cast<double>(k) + 1};
        made.words.push_back(TimedWord{words[k], from, to, static_cast<std::int64_t>(made.text.size()),
                                       static_cast<std::int64_t>(words[k].size()), std::nullopt});
        made.text += words[k];
    }
    // Given times may run past one second per word. When "d" ends at 4.5 the segment ends there
    // too, not at 0 + 4 words = 4. Without words the end stays equal to the start.
    if (!made.words.empty()) made.end = made.words.back().end;
    return made;
}

// Segment `id` deleted in review: no text or words, `text` kept aside.
TranscriptSegment deleted(std::string id, double start, std::string text) {
    // The range stays two seconds long, the length of the two one-second words these tests delete.
    TranscriptSegment made = testsupport::segment(std::move(id), start, start + 2, "");
    made.track = "mic";
    made.removed = TranscriptRemovedWords{std::move(text), {}, std::nullopt, std::nullopt};
    return made;
}

// The range [first, end) counts words of the edited segment, while `heard` is the text that stood
// there before. An edit of 1, 2 with "b c" says that the one word at index 1 replaced two.
TranscriptWordFix reviewEdit(std::int64_t first, std::int64_t end, std::string heard) {
    return TranscriptWordFix{first, end, std::move(heard), TranscriptWordFixKind::reviewEdit, std::nullopt,
                             std::nullopt};
}

// No base revision is named here; a test that needs a fixed transcript sets `fixedFrom` itself.
Transcript revision(std::string id, std::vector<TranscriptSegment> segments) {
    Transcript t;
    t.id = std::move(id);
    t.createdAt = made;
    t.locale = "en-US";
    t.segments = std::move(segments);
    return t;
}

// The labelled revision: "a b c d" (0–4 s), "e f" (5–7 s), "g h" (8–10 s).
std::vector<TranscriptSegment> firstWords() {
    return {timed("seg-1", {"a", "b", "c", "d"}, 0), timed("seg-2", {"e", "f"}, 5), timed("seg-3", {"g", "h"}, 8)};
}

// The cluster id is "c-" plus the speaker, the same form the session helper gives its speakers.
// The speaker is passed without a move because another argument of the same call reads it, and the
// order in which arguments are evaluated is not fixed.
SpeakerTurn turn(std::string id, std::string speaker, Spans spans, double start, double end,
                 WordTimingQuality timing = WordTimingQuality::measured) {
    SpeakerTurn made = testsupport::speakerTurn(std::move(id), "mic", start, end, speaker, "c-" + speaker,
                                                std::move(spans));
    made.timing = timing;
    return made;
}

// T1 (S1, a b), T2 (S2, c d) and T3 (S1, e f), each with stored times apart
// from its words' so that kept times show; "g" and "h" dropped as echo.
std::vector<SpeakerTurn> firstTurns() {
    // Spans are half open word ranges, so 2, 4 in seg-1 means "c" and "d". T3 alone has mixed
    // timing, which lets a test see that the timing quality is kept along with the times.
    return {turn("T1", "S1", {{"seg-1", 0, 2}}, 0.1, 1.9), turn("T2", "S2", {{"seg-1", 2, 4}}, 2.1, 3.9),
            turn("T3", "S1", {{"seg-2", 0, 2}}, 5.1, 6.9, WordTimingQuality::mixed)};
}

// E1 gets a time of its own and every other id shares a later one, both before the time of the
// plan, so a carried edit that lost its time would show. No fingerprint is set, so one found on a
// carried edit comes from the plan.
SpeakerEdit edit(std::string id, std::string runID, Action action, std::optional<std::string> batch = std::nullopt) {
    SpeakerEdit made;
    made.id = std::move(id);
    made.baseRunID = std::move(runID);
    made.at = made.id == "E1" ? dateFromUnixSeconds(1'700'000'100) : dateFromUnixSeconds(1'700'000'200);
    made.source = "cli";
    made.action = std::move(action);
    made.batchID = std::move(batch);
    return made;
}

// A session made by the archive with its transcripts and speaker files, read
// back as every caller of the plan reads it.
class RetargetSession {
public:
    const std::filesystem::path& session() const { return fixture_.session(); }

    void publish(const Transcript& t) { fixture_.archive()->saveTranscript(t, false); }

    // A run on `transcriptID`, named by the head.
    DiarizationRun label(const std::string& runID, const std::string& transcriptID, std::vector<SpeakerTurn> turns,
                         std::optional<std::vector<RemovedSegmentTurns>> removed = std::nullopt) {
        DiarizationRun run;
        run.id = runID;
        run.sessionID = fixture_.id();
        run.createdAt = made;
        run.transcriptID = transcriptID;
        // The run lists S1 and S2 whatever the turns say. Turns given to S3 or S4 thus belong to
        // speakers the run does not list, which one test below depends on.
        for (const std::string id : {"S1", "S2"}) {
            SessionSpeaker speaker;
            speaker.id = id;
            speaker.ordinal = id == "S1" ? 1 : 2;
            speaker.clusterIDs = {"c-" + id};
            run.speakers.push_back(speaker);
        }
        run.turns = std::move(turns);
        // "g" and "h" get an entry each, so a revision that loses just "h" must lose one entry and
        // keep the other.
        run.droppedWords = {DroppedWords{{{"seg-3", 0, 1}}, "echo"}, DroppedWords{{{"seg-3", 1, 2}}, "echo"}};
        run.removedSegments = std::move(removed);
        store(run);
        return run;
    }
    // The run is written before the head that names it, the order that publishing a head also
    // demands. Storing another run moves the head to it, and later snapshots start from that run.
    void store(const DiarizationRun& run) {
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made}, session(), testsupport::testEnv());
    }
    void append(const std::vector<SpeakerEdit>& edits) { SessionSpeakerStore::appendEdits(edits, session(),
                                                                                          testsupport::testEnv()); }

    // Loaded anew on each call, so edits appended and heads stored since the last call are seen.
    SpeakerSessionSnapshot snapshot() const { return SpeakerSessionSnapshot::load(session(), {}, true, testsupport::testEnv()); }

    // The move names a segment, its word range before the change and the range after it; without
    // one the change counts as automatic. An empty result means there was nothing to carry, while
    // a change that cannot be carried throws.
    std::optional<SpeakerTranscriptRetarget::Plan> plan(const Transcript& to,
                                                        const std::optional<ReviewWordMove>& move = std::nullopt,
                                                        bool voiceData = false, std::stop_token stop = {}) const {
        return SpeakerTranscriptRetarget::plan(session(), snapshot(), to,
                                               {.move = move, .now = now, .voiceData = voiceData, .env = testsupport::testEnv()},
                                               std::move(stop));
    }

private:
    testsupport::LiveSessionFixture fixture_;
};

// R1 published and labelled by run-1.
struct Labelled {
    RetargetSession s;
    DiarizationRun run;
    // The stored run is kept beside the session so that tests can compare a plan with what it
    // started from. Passing other turns replaces the three default ones, but R1 and its words stay
    // the same.
    Labelled(std::vector<SpeakerTurn> turns = firstTurns()) {
        s.publish(revision("R1", firstWords()));
        run = s.label("run-1", "R1", std::move(turns));
    }
};

// Word 3 "d" now ends at 4.5 s and "h" is gone: an automatic change inside
// segments.
Transcript retimed() {
    return revision("R2", {timed("seg-1", {"a", "b", "c", "d"}, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4.5}}),
                           timed("seg-2", {"e", "f"}, 5), timed("seg-3", {"g"}, 8)});
}

// Each altered snapshot breaks one condition: a run, a projection of it, and a run made on the
// snapshot's own transcript. The answer is an empty plan and not an error, since a session without
// usable labels can still change its words.
TEST(SpeakerTranscriptRetargetPlan, CarriesNothingWithoutAHeadOfTheSnapshotsTranscript) {
    Labelled l;
    const auto snapshot = l.s.snapshot();
    // The copies are altered in memory, as the files on disk stay those of a well labelled
    // session.
    auto noRun = snapshot;
    noRun.run.reset();
    noRun.projection.reset();
    auto noProjection = snapshot;
    noProjection.projection.reset();
    auto otherTranscript = snapshot;
    otherTranscript.run->transcriptID = "R0";
    for (const auto& from : {noRun, noProjection, otherTranscript}) {
        EXPECT_EQ(SpeakerTranscriptRetarget::plan(l.s.session(), from, retimed(), {.now = now, .voiceData = true, .env = testsupport::testEnv()}),
                  std::nullopt);
    }
    // The same answer has to come through a real load of a session that was never labelled.
    RetargetSession unlabelled;
    unlabelled.publish(revision("R1", firstWords()));
    EXPECT_EQ(unlabelled.plan(retimed()), std::nullopt);
}

TEST(SpeakerTranscriptRetargetPlan, RefusesAJournalThatCannotAllBeRead) {
    // The first damage is a full line that does not parse; the second is a record cut off before
    // its closing brace and line end.
    const std::vector<std::pair<std::string, std::string>> damages{{"an unreadable line", "not json\n"},
                                                                   {"a torn tail", R"({"schemaVersion":1,"id":"E2")"}};
    // A new session is built for each damage because the appended bytes stay in its journal.
    for (const auto& [name, bytes] : damages) {
        Labelled l;  // no edit that would be carried
        testsupport::appendBytes(SessionPaths::edits(l.s.session()), bytes);
        EXPECT_EQ(errorOf([&] { l.s.plan(retimed()); }), AurenError::invalidInput(journalIncomplete)) << name;
    }
}

TEST(SpeakerTranscriptRetargetPlan, MakesANewRunOfTheNewWords) {
    Labelled l;
    const auto plan = l.s.plan(retimed());
    ASSERT_TRUE(plan);
    const DiarizationRun& run = plan->run;
    const auto id = UUID::parse(run.id);
    ASSERT_TRUE(id);
    // Parsing the id and printing it back must give the same string, so the id has to be in the
    // canonical spelling and not merely readable as a UUID.
    EXPECT_EQ(run.id, id->uuidString());
    EXPECT_NE(run.id, "run-1");
    // run-1 names no earlier labelling, so its own id is recorded as the origin of the labels.
    EXPECT_EQ(run.labelling, "run-1");
    EXPECT_EQ(run.createdAt, now);
    EXPECT_EQ(run.transcriptID, "R2");
    EXPECT_EQ(run.sessionID, l.run.sessionID);
    EXPECT_EQ(run.speakers, l.run.speakers);
    // T1's words kept their times, and so does T1; T2's last word did not,
    // so T2 takes the times of its new words; T3 is untouched.
    std::vector<SpeakerTurn> turns = firstTurns();
    // One changed word is enough to replace both ends. The start goes from the stored 2.1 to 2,
    // where "c" begins, although "c" itself did not move, and the end goes from 3.9 to 4.5.
    turns[1].start = 2;
    turns[1].end = 4.5;
    EXPECT_EQ(run.turns, turns);
    // "h" owns no word any more: its dropped entry goes.
    EXPECT_EQ(run.droppedWords, (std::vector<DroppedWords>{{{{"seg-3", 0, 1}}, "echo"}}));
    // Without deleted segments the field is absent, not an empty list.
    EXPECT_EQ(run.removedSegments, std::nullopt);
    EXPECT_TRUE(plan->edits.empty());

    // A run carried before keeps the run that first made the labels.
    RetargetSession again;
    again.publish(revision("R1", firstWords()));
    DiarizationRun carried = again.label("run-2", "R1", firstTurns());
    // The stored run is run-3 with run-0 as its labelling, so a plan that recorded its direct
    // predecessor would give run-3 and fail.
    carried.id = "run-3";
    carried.labelling = "run-0";
    again.store(carried);
    EXPECT_EQ(again.plan(retimed())->run.labelling, "run-0");
}

// The middle case has both faults at once and must report the counts, which fixes the order of the
// two checks: fix counts against the base first, changed segments second.
TEST(SpeakerTranscriptRetargetPlan, RefusesFixCountsTheBaseContradictsBeforeAnyWordChange) {
    const std::string countsDiffer =
        "The transcript's word fixes do not match the transcript they were fixed from, so speaker labels cannot be "
        "kept.";
    const std::string changed = "The fixed transcript changed its segments, so speaker labels cannot be kept.";
    // R1 fixed into "a B d": "B" (1–3 s) stands where "b c" was heard, as
    // `heardWords` words; `added` also gives it a segment R1 does not have.
    const auto fixed = [](std::int64_t heardWords, bool added) {
        // The base has four words in seg-1. The fixed segment has three, one of them standing for
        // the heard words, so 3 - 1 + 2 = 4 fits the base while 3 - 1 + 3 = 5 contradicts it.
        auto t = revision("R2", firstWords());
        t.fixedFrom = "R1";
        t.segments[0] = timed("seg-1", {"a", "B", "d"}, 0, {{0, 1}, {1, 3}, {3, 4}});
        t.segments[0].fixes = std::vector<TranscriptWordFix>{
            TranscriptWordFix{1, 2, "b c", TranscriptWordFixKind::correction, heardWords, std::nullopt}};
        if (added) t.segments.push_back(timed("seg-9", {"i"}, 11));
        return t;
    };
    const struct {
        const char* name;
        Transcript to;
        std::string result;
    } cases[] = {
        {"counts that no longer fit", fixed(3, false), countsDiffer},
        {"counts that no longer fit, and a new segment", fixed(3, true), countsDiffer},
        {"counts that fit, and a new segment", fixed(2, true), changed},
    };
    for (const auto& c : cases) {
        Labelled l;
        EXPECT_EQ(thrownMessage([&] { l.s.plan(c.to); }), c.result) << c.name;
    }
}

TEST(SpeakerTranscriptRetargetPlan, RefusesATurnLeftWithoutWords) {
    Labelled l;
    auto emptied = revision("R2", firstWords());
    // The segment is built plain and not with the deletion helper, so it keeps no removed words,
    // and no move is passed. T3 would lose "e" and "f" with nothing to restore them from, and the
    // plan refuses.
    emptied.segments[1] = testsupport::segment("seg-2", 5, 7, "");
    emptied.segments[1].track = "mic";
    EXPECT_EQ(thrownMessage([&] { l.s.plan(emptied); }),
              "Speaker labels cannot be kept across this word change (turn T3).");
}

TEST(SpeakerTranscriptRetargetPlan, KeepsTheTurnsOfADeletedSegmentUntilTheyAreRestored) {
    Labelled l;
    auto withoutSeg2 = revision("R2", firstWords());
    withoutSeg2.segments[1] = deleted("seg-2", 5, "e f");
    // Words 0 to 2 of seg-2 become the empty range 0 to 0, which is how a deletion of the whole
    // segment is described.
    const ReviewWordMove deletion{"seg-2", {0, 2}, {0, 0}};
    const auto plan = l.s.plan(withoutSeg2, deletion);
    ASSERT_TRUE(plan);
    std::vector<SpeakerTurn> turns = firstTurns();
    // T3 stays in the list with no spans. Its id has to survive, because the saved entry refers to
    // it when the words come back.
    turns[2].spans.clear();  // its old times and timing stay
    EXPECT_EQ(plan->run.turns, turns);
    // The entry holds T3 as it was before the deletion: its span, both times and the mixed timing.
    // This is the source of the values that restoring puts back.
    const std::vector<RemovedSegmentTurns> removed{
        {"seg-2", {"T3"}, std::vector<SpeakerTurnTimes>{{"T3", {{"seg-2", 0, 2}}, 5.1, 6.9, WordTimingQuality::mixed}}}};
    EXPECT_EQ(plan->run.removedSegments, removed);
    // seg-2 has an entry whose turn still exists in the run; seg-1 was never deleted and has no
    // entry.
    EXPECT_TRUE(SpeakerTranscriptRetarget::canRestore("seg-2", plan->run));
    EXPECT_FALSE(SpeakerTranscriptRetarget::canRestore("seg-1", plan->run));

    // The carried run becomes the head; restoring the words gives T3 back its spans and times.
    l.s.publish(withoutSeg2);
    l.s.store(plan->run);
    // The reverse of the deletion, from the empty range to words 0 to 2. Getting 5.1 and 6.9 back,
    // not the word times 5 and 7, proves that the saved times were used.
    const auto restored = l.s.plan(revision("R3", firstWords()), ReviewWordMove{"seg-2", {0, 0}, {0, 2}});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->run.turns, firstTurns());
    // The entry is used up by restoring, so the words cannot be restored a second time from it.
    EXPECT_EQ(restored->run.removedSegments, std::nullopt);
    EXPECT_FALSE(SpeakerTranscriptRetarget::canRestore("seg-2", restored->run));
}

TEST(SpeakerTranscriptRetargetPlan, RestoringGivesEveryTurnThatHeldTheWordsItsOwnTimes) {
    // T3 and T4 overlap on "e f": both are kept through the deletion and
    // both get the words and their own saved times back.
    std::vector<SpeakerTurn> overlapping = firstTurns();
    // T4 covers the same words as T3 but with times 5.2 to 6.8, so times swapped between the two
    // turns would be noticed.
    overlapping.push_back(turn("T4", "S2", {{"seg-2", 0, 2}}, 5.2, 6.8));
    Labelled l(overlapping);
    auto withoutSeg2 = revision("R2", firstWords());
    withoutSeg2.segments[1] = deleted("seg-2", 5, "e f");
    const auto deletion = l.s.plan(withoutSeg2, ReviewWordMove{"seg-2", {0, 2}, {0, 0}});
    ASSERT_TRUE(deletion && deletion->run.removedSegments);
    // Both turns are listed under the one deleted segment, in the order they have in the run.
    EXPECT_EQ(deletion->run.removedSegments->at(0).turnIDs, (std::vector<std::string>{"T3", "T4"}));

    l.s.publish(withoutSeg2);
    l.s.store(deletion->run);
    const auto restored = l.s.plan(revision("R3", firstWords()), ReviewWordMove{"seg-2", {0, 0}, {0, 2}});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->run.turns, overlapping);
}

TEST(SpeakerTranscriptRetargetPlan, RestoringAfterRelabellingLeavesTheWordsDeleted) {
    RetargetSession s;
    auto withoutSeg2 = revision("R2", firstWords());
    withoutSeg2.segments[1] = deleted("seg-2", 5, "e f");
    s.publish(withoutSeg2);
    // Labelled again after the deletion: T3 no longer exists.
    const std::vector<RemovedSegmentTurns> removed{
        {"seg-2", {"T3"}, std::vector<SpeakerTurnTimes>{{"T3", {{"seg-2", 0, 2}}, 5.1, 6.9, WordTimingQuality::mixed}}}};
    // The run holds T1 and T2 while its entry for seg-2 still names T3. Having an entry is not
    // enough for restoring; the turn it names must exist in the run too.
    const auto run = s.label("run-2", "R2", {firstTurns()[0], firstTurns()[1]}, removed);
    EXPECT_FALSE(SpeakerTranscriptRetarget::canRestore("seg-2", run));
    EXPECT_EQ(errorOf([&] { s.plan(revision("R3", firstWords()), ReviewWordMove{"seg-2", {0, 0}, {0, 2}}); }),
              AurenError::invalidInput(labelledAgain));
}

TEST(SpeakerTranscriptRetargetPlan, RestoringHandsTheSavedTimesToOtherDeletions) {
    // T2 held words of seg-2 and seg-3, both deleted; restoring seg-2 gives T2
    // back its seg-2 words and leaves seg-3's entry knowing T2's state before
    // the first deletion, so restoring seg-3 later finds the times to restore.
    RetargetSession s;
    auto withoutBoth = revision("R2", firstWords());
    withoutBoth.segments[1] = deleted("seg-2", 5, "e f");
    withoutBoth.segments[2] = deleted("seg-3", 8, "g h");
    s.publish(withoutBoth);
    // The two states follow the order of deletion. Before anything was deleted T2 covered both
    // segments from 5 to 10; once seg-2 was gone it covered seg-3 from 8 to 10. Each segment's
    // entry saves the state just before its own deletion.
    const SpeakerTurnTimes whole{"T2", {{"seg-2", 0, 2}, {"seg-3", 0, 2}}, 5, 10, WordTimingQuality::mixed};
    const SpeakerTurnTimes afterFirst{"T2", {{"seg-3", 0, 2}}, 8, 10, WordTimingQuality::measured};
    const std::vector<RemovedSegmentTurns> removed{{"seg-2", {"T2"}, std::vector<SpeakerTurnTimes>{whole}},
                                                   {"seg-3", {"T2"}, std::vector<SpeakerTurnTimes>{afterFirst}}};
    // With both segments deleted T2 has no spans left and keeps the times 8 to 10 it had last.
    SpeakerTurn t2 = turn("T2", "S2", {}, 8, 10);
    s.label("run-2", "R2", {turn("T1", "S1", {{"seg-1", 0, 4}}, 0, 4), t2}, removed);

    auto onlySeg3Gone = revision("R3", firstWords());
    onlySeg3Gone.segments[2] = deleted("seg-3", 8, "g h");
    const auto plan = s.plan(onlySeg3Gone, ReviewWordMove{"seg-2", {0, 0}, {0, 2}});
    ASSERT_TRUE(plan);
    // No saved state has exactly the seg-2 words: T2 takes their times.
    EXPECT_EQ(plan->run.turns[1].spans, (Spans{{"seg-2", 0, 2}}));
    // The start of "e" and the end of "f", replacing the 8 to 10 left over from seg-3.
    EXPECT_EQ(plan->run.turns[1].start, 5);
    EXPECT_EQ(plan->run.turns[1].end, 7);
    // The entry of seg-2 is gone, but its saved state moves to the end of seg-3's list. Restoring
    // seg-3 later gives T2 the words of both segments again, and that state is the one that
    // matches them.
    const std::vector<RemovedSegmentTurns> left{
        {"seg-3", {"T2"}, std::vector<SpeakerTurnTimes>{afterFirst, whole}}};
    EXPECT_EQ(plan->run.removedSegments, left);
}

TEST(SpeakerTranscriptRetargetPlan, RefusesAReviewEditAcrossTurns) {
    Labelled l;
    auto edited = revision("R2", firstWords());
    // "X" replaces "b" of T1 and "c" of T2, so no single set of turns held all the replaced words.
    edited.segments[0] = timed("seg-1", {"a", "X", "d"}, 0);
    edited.segments[0].fixes = std::vector<TranscriptWordFix>{reviewEdit(1, 2, "b c")};
    EXPECT_EQ(errorOf([&] { l.s.plan(edited, ReviewWordMove{"seg-1", {1, 3}, {1, 2}}); }),
              AurenError::invalidInput(overlapping));
    // Inside one turn the same kind of edit is carried.
    auto inside = revision("R2", firstWords());
    // "c" and "d" both belong to T2, so their three replacements can go to T2 as a whole. The
    // range 2 to 4 grows to 2 to 5.
    inside.segments[0] = timed("seg-1", {"a", "b", "X", "Y", "Z"}, 0);
    inside.segments[0].fixes = std::vector<TranscriptWordFix>{reviewEdit(2, 5, "c d")};
    const auto plan = l.s.plan(inside, ReviewWordMove{"seg-1", {2, 4}, {2, 5}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->run.turns[1].spans, (Spans{{"seg-1", 2, 5}}));
}

TEST(SpeakerTranscriptRetargetPlan, CarriesTheAppliedEditsOfTheHeadRunOnly) {
    Labelled l;
    // Two of the six edits survive, E1 and E6. E3 undoes E2 and neither is carried, E4 names a
    // speaker S9 that the run does not have, and E5 was made on another run.
    l.s.append({edit("E1", "run-1", Action{Action::Rename{"S1", "Ada"}}, "B1"),
                edit("E2", "run-1", Action{Action::Rename{"S2", "Bo"}}),
                edit("E3", "run-1", Action{Action::Revert{"E2"}}),
                edit("E4", "run-1", Action{Action::Rename{"S9", "Cy"}}),
                edit("E5", "run-0", Action{Action::Rename{"S1", "Di"}}),
                edit("E6", "run-1", Action{Action::SplitTurn{"T2", {"seg-1", 3}}})});
    // "a b" merged into one word: the later words move back by one.
    const auto merged = revision("R2", {timed("seg-1", {"ab", "c", "d"}, 0, {{0, 2}, {2, 3}, {3, 4}}),
                                        timed("seg-2", {"e", "f"}, 5), timed("seg-3", {"g", "h"}, 8)});
    const auto plan = l.s.plan(merged);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->edits.size(), 2U);

    const SpeakerEdit& rename = plan->edits[0];
    // Id, time and batch are the user's and stay. Source, base run and fingerprint describe the
    // carried copy and are set anew.
    EXPECT_EQ(rename.id, "E1");
    EXPECT_EQ(rename.at, dateFromUnixSeconds(1'700'000'100));
    EXPECT_EQ(rename.batchID, "B1");
    EXPECT_EQ(rename.source, "carry");
    EXPECT_EQ(rename.baseRunID, plan->run.id);
    EXPECT_EQ(rename.schemaVersion, 1);
    EXPECT_EQ(rename.action, (Action{Action::Rename{"S1", "Ada"}}));
    // E1 is the first carried edit, so its fingerprint is taken over the new run with no edits
    // applied yet.
    const auto fresh = SpeakerProjection::make(plan->run, merged, {}, std::nullopt, {}, std::nullopt, true);
    EXPECT_EQ(rename.expected, fresh.fingerprint(rename.action));
    ASSERT_TRUE(rename.expected);

    EXPECT_EQ(plan->edits[1].id, "E6");
    // The split pointed at "d", word 3 of seg-1. After the merge the words are "ab", "c", "d", so
    // "d" is word 2.
    EXPECT_EQ(plan->edits[1].action, (Action{Action::SplitTurn{"T2", {"seg-1", 2}}}));

    // Replayed over the new run, the carried edits apply as they did.
    const auto replayed = SpeakerProjection::make(plan->run, merged, plan->edits, std::nullopt, {}, std::nullopt, true);
    EXPECT_EQ(replayed.appliedEditIDs, (std::vector<std::string>{"E1", "E6"}));
    EXPECT_TRUE(replayed.staleEdits.empty());
    // Checking the edits leaves the new run's turns as a plan without edits
    // makes them.
    Labelled bare;
    EXPECT_EQ(plan->run.turns, bare.s.plan(merged)->run.turns);
}

// Ids in the journal need not be unique. The replay applies both edits called E1, so the plan must
// keep both, each with its own action; finding an edit by its id would give the first action
// twice.
TEST(SpeakerTranscriptRetargetPlan, CarriesEditsThatShareAnIdAsTheReplayAppliesThem) {
    Labelled l;
    l.s.append({edit("E1", "run-1", Action{Action::Rename{"S1", "Ada"}}),
                edit("E1", "run-1", Action{Action::Rename{"S2", "Bo"}})});
    ASSERT_EQ(l.s.snapshot().projection->appliedEditIDs, (std::vector<std::string>{"E1", "E1"}));
    const auto plan = l.s.plan(retimed());
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->edits.size(), 2U);
    EXPECT_EQ(plan->edits[1].action, (Action{Action::Rename{"S2", "Bo"}}));
    const auto replayed = SpeakerProjection::make(plan->run, retimed(), plan->edits, std::nullopt, {}, std::nullopt, true);
    EXPECT_EQ(replayed.appliedEditIDs, (std::vector<std::string>{"E1", "E1"}));
}

// Each carried edit gets the fingerprint, and the outcome, that replaying
// the carried edits one by one over the whole new run gives: splits that add
// turns later edits name, speakers only turns no edit names give the run
// (numbered in turn order), a new speaker, an exclusion, and the same edits
// followed by a merge, which reads every turn.
TEST(SpeakerTranscriptRetargetPlan, CarriedEditsKeepTheFingerprintsOfTheWholeReplay) {
    // The order matters: a split makes a turn named by the old turn id, a slash and the edit id,
    // so E4 can name "T1/E2" only after E2, and E6 "T2/E3" only after E3. E1 renames S4, a speaker
    // known just through turn T5.
    const std::vector<SpeakerEdit> edits = {
        edit("E1", "run-1", Action{Action::Rename{"S4", "Cy"}}),
        edit("E2", "run-1", Action{Action::SplitTurn{"T1", {"seg-1", 1}}}),
        edit("E3", "run-1", Action{Action::SplitTurn{"T2", {"seg-1", 3}}}),
        edit("E4", "run-1", Action{Action::ReassignTurns{{"T1/E2"}, "S2"}}),
        edit("E5", "run-1", Action{Action::NewSpeaker{"user:x", "Zed", {"T3"}}}),
        edit("E6", "run-1", Action{Action::ExcludeFromEnrollment{{"T2/E3", "T1"}}}),
    };
    std::vector<SpeakerEdit> merging = edits;
    merging.push_back(edit("E7", "run-1", Action{Action::Merge{"S3", "S1"}}));
    // "d" now ends at 4.5 s; every word stays.
    const auto changed = revision("R2", {timed("seg-1", {"a", "b", "c", "d"}, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4.5}}),
                                         timed("seg-2", {"e", "f"}, 5), timed("seg-3", {"g", "h"}, 8)});
    for (const auto& journal : {edits, merging}) {
        // T4 and T5 belong to S3 and S4, which the run does not list.
        std::vector<SpeakerTurn> turns = firstTurns();
        turns.push_back(turn("T4", "S3", {{"seg-3", 0, 1}}, 8.1, 8.9));
        turns.push_back(turn("T5", "S4", {{"seg-3", 1, 2}}, 9.1, 9.9));
        Labelled l(turns);
        l.s.append(journal);
        // Every edit has to apply on the old run first. One that did not would be left out of the
        // plan, and the size check below would fail for a reason unrelated to fingerprints.
        ASSERT_EQ(l.s.snapshot().projection->appliedEditIDs.size(), journal.size());
        const auto plan = l.s.plan(changed);
        ASSERT_TRUE(plan);
        ASSERT_EQ(plan->edits.size(), journal.size());
        // The reference starts from the new run without edits and grows by one edit per step.
        auto whole = SpeakerProjection::make(plan->run, changed, {}, std::nullopt, {}, std::nullopt, true);
        for (const SpeakerEdit& carried : plan->edits) {
            // The fingerprint is read before the edit is applied, since it describes the state the
            // edit expects to find. Swapping this with the next step would compare against the
            // state after it.
            EXPECT_EQ(carried.expected, whole.fingerprint(carried.action)) << carried.id;
            whole = whole.applying(carried.action, carried.id);
        }
        EXPECT_EQ(whole.appliedEditIDs.size(), journal.size());
        EXPECT_TRUE(whole.staleEdits.empty());
    }
}

TEST(SpeakerTranscriptRetargetPlan, MovesASplitOntoTheWordsThatReplacedItsWord) {
    Labelled l;
    l.s.append({edit("E6", "run-1", Action{Action::SplitTurn{"T2", {"seg-1", 3}}})});
    auto replaced = revision("R2", firstWords());
    // "d" at index 3 becomes "D1" and "D2" at 3 and 4. The split has to go before the first of
    // them, so it stays at 3, and T2 grows to cover 2 to 5.
    replaced.segments[0] = timed("seg-1", {"a", "b", "c", "D1", "D2"}, 0);
    replaced.segments[0].fixes = std::vector<TranscriptWordFix>{reviewEdit(3, 5, "d")};
    const auto plan = l.s.plan(replaced, ReviewWordMove{"seg-1", {3, 4}, {3, 5}});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->edits.size(), 1U);
    EXPECT_EQ(plan->edits[0].action, (Action{Action::SplitTurn{"T2", {"seg-1", 3}}}));
    EXPECT_EQ(plan->run.turns[1].spans, (Spans{{"seg-1", 2, 5}}));
}

TEST(SpeakerTranscriptRetargetPlan, RefusesAnEditThatGoesStaleOnTheNewRun) {
    Labelled l;
    l.s.append({edit("E6", "run-1", Action{Action::SplitTurn{"T2", {"seg-1", 3}}})});
    // "c" loses its word to "X", which "d" owns: the split lands on T2's first word.
    const auto swallowed = revision("R2", {timed("seg-1", {"a", "b", "X"}, 0, {{0, 1}, {1, 2}, {2.5, 4}}),
                                           timed("seg-2", {"e", "f"}, 5), timed("seg-3", {"g", "h"}, 8)});
    EXPECT_EQ(errorOf([&] { l.s.plan(swallowed); }), AurenError::invalidInput(editLost));
}

TEST(SpeakerTranscriptRetargetPlan, RelabelsRecognitionAndVoiceDataForTheNewRun) {
    Labelled l;
    RecognitionResult recognition;
    recognition.runID = "run-1";
    recognition.createdAt = made;
    recognition.embeddingModel = {"mfcc", "1"};
    SessionSpeakerStore::writeRecognition(recognition, l.s.session(), testsupport::testEnv());
    SessionVoiceData voice;
    voice.runID = "run-1";
    voice.sessionID = l.run.sessionID;
    voice.createdAt = made;
    voice.embeddingModel = {"mfcc", "1"};
    SessionSpeakerStore::writeVoiceData(voice, l.s.session(), {.env = testsupport::testEnv()});

    const auto plan = l.s.plan(retimed(), std::nullopt, true);
    ASSERT_TRUE(plan);
    // The expected values are copies of the stored ones with two fields changed, so any other
    // difference made by the plan fails the comparison.
    RecognitionResult expectedRecognition = recognition;
    expectedRecognition.runID = plan->run.id;
    expectedRecognition.createdAt = now;
    EXPECT_EQ(plan->recognition, expectedRecognition);
    SessionVoiceData expectedVoice = voice;
    expectedVoice.runID = plan->run.id;
    expectedVoice.createdAt = now;
    EXPECT_EQ(plan->voiceData, expectedVoice);

    // Voice data is stored at this point but not asked for, so the plan must leave it out.
    EXPECT_EQ(l.s.plan(retimed(), std::nullopt, false)->voiceData, std::nullopt);
    // The file is overwritten with bytes that do not parse. The plan still succeeds, without voice
    // data, unlike a damaged edit journal, which stops it.
    testsupport::writeFile(SessionPaths::voiceData("run-1", l.s.session()), "{");
    EXPECT_EQ(l.s.plan(retimed(), std::nullopt, true)->voiceData, std::nullopt);
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> contentsOf(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Folders are recorded under a fixed marker, so a newly made empty folder also counts as a
        // difference.
        contents[name] = entry.is_regular_file() ? testsupport::readFile(entry.path()) : "<folder>";
    }
    return contents;
}

TEST(SpeakerTranscriptRetargetPlan, WritesNothing) {
    Labelled l;
    l.s.append({edit("E1", "run-1", Action{Action::Rename{"S1", "Ada"}})});
    RecognitionResult recognition;
    recognition.runID = "run-1";
    recognition.createdAt = made;
    recognition.embeddingModel = {"mfcc", "1"};
    SessionSpeakerStore::writeRecognition(recognition, l.s.session(), testsupport::testEnv());
    // Taken after all the setup, so that any difference found later comes from the plan call
    // alone. An edit and a recognition result are stored and voice data is asked for, so the plan
    // goes through those parts as well.
    const auto before = contentsOf(l.s.session());
    const auto plan = l.s.plan(retimed(), std::nullopt, true);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->edits.size(), 1U);
    EXPECT_TRUE(plan->recognition);
    EXPECT_EQ(plan->voiceData, std::nullopt);  // asked for, but none is stored
    EXPECT_EQ(contentsOf(l.s.session()), before);
}

TEST(SpeakerTranscriptRetargetPlan, StopsWhenAsked) {
    Labelled l;
    std::stop_source source;
    // The stop is requested before the plan begins, so the outcome does not depend on timing
    // between threads.
    source.request_stop();
    EXPECT_EQ(thrownMessage([&] { l.s.plan(retimed(), std::nullopt, false, source.get_token()); }), "cancelled");
}

}  // namespace SpeakerTranscriptRetargetTests
}  // namespace auren
