/*
 * Runs the SpeakerAnalysis functions against tables of cases, each case named so that a failure
 * says which row broke. The head-state tests build a session on disk through HeadSession:
 * transcript revisions, a speaker run, a head file and an edit journal go in first, then headState
 * reads them back and its result is compared field by field, along with the errors it logged. The
 * remaining tests need no session: they pass values built in memory to the functions for track
 * plans, count hints, alignment, render space and labels. Several of those build on each other, as
 * the output of byTrack is also the input that labelsByTrack has to recognise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/PostProcessing/LabelledRevisionFixtures.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerAnalysisTests {

using nlohmann::json;
using testsupport::errorOf;
using testsupport::writeFile;

// A fixed time for the edits, so that nothing here depends on the clock.
const Date made = dateFromUnixSeconds(1'700'000'000);

// Builds the transcript afresh on each call. The tests publish one copy and hand headState another
// with the same id, so the two must stay equal in content.
Transcript revision(const std::string& id) { return testsupport::threeWordRevision(id); }

// A session with its transcript revisions and speaker files as the stores
// write them.
class HeadSession {
public:
    const std::filesystem::path& session() const { return fixture_.session(); }

    void publish(const Transcript& t) { fixture_.archive()->saveTranscript(t, false); }

    // run-1 on `transcriptID`: speaker S1 with turns T1 (words 0–2) and T2
    // (words 2–`end` of seg-1), named by the head.
    void label(const std::string& transcriptID, std::int64_t end = 3) {
        // The run is written before the head names it. With `end` = 4 its second turn reaches past
        // the three words of the transcript, and writeRun has to accept that for the case about
        // turns that do not fit to reach headState.
        SessionSpeakerStore::writeRun(testsupport::twoTurnRun("run-1", fixture_.id(), transcriptID, end), session(),
                                      testsupport::testEnv());
        pointHead("run-1");
    }
    // Writes the head as raw JSON so that a test can choose a schema version or a run id that has
    // no run behind it. Called after label, it replaces the head that label wrote, while the run
    // stays on disk.
    void pointHead(const std::string& runID, int schemaVersion = 1) {
        // The cases with run-9 write no run first, so the folder of the head may not exist yet.
        std::filesystem::create_directories(SessionPaths::head(session()).parent_path());
        writeFile(SessionPaths::head(session()),
                  AurenJSON::encode(json{{"schemaVersion", schemaVersion},
                                         {"runID", runID},
                                         {"updatedAt", "2024-03-05T14:07:09Z"}},
                                    true));
    }
    // A rename of `speakerID` based on `runID`; it applies only to a speaker the run has.
    void rename(const std::string& editID, const std::string& runID, const std::string& speakerID) {
        SpeakerEdit edit;
        edit.id = editID;
        // The base run ties an edit to a run. headState ignores an edit of another run once it
        // knows which run the head names.
        edit.baseRunID = runID;
        edit.at = made;
        edit.source = "cli";
        edit.action = SpeakerEditAction{SpeakerEditAction::Rename{speakerID, "Ada"}};
        SessionSpeakerStore::appendEdits({edit}, session(), testsupport::testEnv());
    }
    // The journal's path taken by a folder: reading it fails.
    void breakJournal() { std::filesystem::create_directories(SessionPaths::edits(session())); }

private:
    testsupport::LiveSessionFixture fixture_;
};

// What headState should report for a session. The fields vary independently: a run can be readable
// without a projection, and edits can be present without a readable run.
struct Expected {
    std::optional<std::string> runID;
    bool hasRun;
    bool hasProjection;
    // What counts as an edit depends on how much could be read. With a projection, an edit must
    // apply to it; with a run id but no projection, it is enough that the edit is based on that
    // run; with an unusable head, an edit of some other run counts too.
    bool hasEdits;
    bool sameTranscript;
    // Set when the run could be projected and also belongs to the transcript asked about. A run on
    // R0 that still projects has no usable id for R1, and neither has a run on R1 whose turns do
    // not fit.
    std::optional<std::string> usableRunID;
    std::vector<std::string> logFormats;  // category "postprocess", error level
};

// The log is compared by its format string, before the arguments are filled in. The underlying
// error text can therefore change without breaking the tests, but the wording and the privacy
// marks cannot.
const std::string headUnusable = "speakers/head.json is unusable: %{private}s";
const std::string runUnusable = "Head run %{public}s is unusable: %{private}s";
const std::string transcriptUnusable = "The head run's transcript is unusable: %{private}s";

TEST(SpeakerAnalysisHeadState, ReadsWhatIsUsableOfTheHead) {
    struct Case {
        std::string name;
        std::function<void(HeadSession&)> prepare;  // R1 is published and asked about
        Expected expected;
    };
    const std::vector<Case> cases{
        {"labelled, edited",
         [](HeadSession& s) {
             // The full chain works here: the head names run-1, run-1 is on R1, and the rename
             // hits S1, which the run has.
             s.label("R1");
             s.rename("E1", "run-1", "S1");
         },
         {"run-1", true, true, true, true, "run-1", {}}},
        {"labelled, no edit applies",
         [](HeadSession& s) {
             // Two ways for an edit to miss: S9 is no speaker of run-1, and run-0 is not the run
             // of the head. The projection exists, so neither of them counts.
             s.label("R1");
             s.rename("E1", "run-1", "S9");
             s.rename("E2", "run-0", "S1");
         },
         {"run-1", true, true, false, true, "run-1", {}}},
        {"head of schema 0, journal with an edit",
         [](HeadSession& s) {
             // label leaves a valid head, which pointHead then replaces by one of schema 0. The
             // head is logged as unusable and yields no run id, so even an edit of run-0 for an
             // unknown speaker sets hasEdits.
             s.label("R1");
             s.pointHead("run-1", 0);
             s.rename("E1", "run-0", "S9");
         },
         {std::nullopt, false, false, true, false, std::nullopt, {headUnusable}}},
        {"head of schema 0, empty journal",
         [](HeadSession& s) {
             s.label("R1");
             s.pointHead("run-1", 0);
         },
         {std::nullopt, false, false, false, false, std::nullopt, {headUnusable}}},
        {"head names a missing run: only its edits count",
         [](HeadSession& s) {
             // No run is written, so the id from the head is still reported but nothing can be
             // loaded for it. Edits can then be matched by their base run id alone.
             s.pointHead("run-9");
             s.rename("E1", "run-9", "S1");
         },
         {"run-9", false, false, true, false, std::nullopt, {runUnusable}}},
        {"head names a missing run: edits of another run",
         [](HeadSession& s) {
             s.pointHead("run-9");
             s.rename("E1", "run-1", "S1");
         },
         {"run-9", false, false, false, false, std::nullopt, {runUnusable}}},
        {"run of an older transcript that is gone",
         [](HeadSession& s) {
             // R0 is not published, so the run loads but its transcript does not. The rename of S9
             // would miss in a projection; without one, its base run is enough to count it.
             s.label("R0");
             s.rename("E1", "run-1", "S9");
         },
         {"run-1", true, false, true, false, std::nullopt, {transcriptUnusable}}},
        {"run of an older transcript still at hand",
         [](HeadSession& s) {
             // With R0 published the run projects onto its own words and nothing is logged. It
             // still gives no usable run id, because the question was about R1.
             s.publish(revision("R0"));
             s.label("R0");
             s.rename("E1", "run-1", "S1");
         },
         {"run-1", true, true, true, false, std::nullopt, {}}},
        {"turns that do not fit the words",
         [](HeadSession& s) {
             // T2 now covers words 2..<4 of a transcript with three words. The run and the
             // transcript both load, so no error is logged, yet no projection can be made.
             s.label("R1", 4);
             s.rename("E1", "run-1", "S1");
         },
         {"run-1", true, false, true, true, std::nullopt, {}}},
    };
    for (const auto& c : cases) {
        HeadSession s;
        s.publish(revision("R1"));
        c.prepare(s);
        // Capturing starts after prepare, so log lines from writing the session are not counted
        // against the read.
        LogCapture capture;
        const auto state = SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv());
        // Stops the whole test, not just this case, since the lines below dereference the state.
        ASSERT_TRUE(state) << c.name;
        EXPECT_EQ(state->runID, c.expected.runID) << c.name;
        EXPECT_EQ(state->run.has_value(), c.expected.hasRun) << c.name;
        EXPECT_EQ(state->projection.has_value(), c.expected.hasProjection) << c.name;
        EXPECT_EQ(state->hasEdits, c.expected.hasEdits) << c.name;
        EXPECT_EQ(state->sameTranscript, c.expected.sameTranscript) << c.name;
        EXPECT_EQ(state->usableRunID(), c.expected.usableRunID) << c.name;
        std::vector<std::string> formats;
        for (const LogLine& line : capture.lines()) {
            // Other categories may log as they like; within this one the exact sequence of lines
            // is checked.
            if (line.category != "postprocess") continue;
            EXPECT_EQ(line.level, LogLevel::error) << c.name;
            formats.push_back(line.format);
        }
        EXPECT_EQ(formats, c.expected.logFormats) << c.name;
    }
}

// Looks inside the projection itself. The rename must already be applied to it, and its id must be
// listed among the applied edits.
TEST(SpeakerAnalysisHeadState, ProjectsTheRunWithAllItsEditsButNoNamesOrMatches) {
    HeadSession s;
    s.publish(revision("R1"));
    s.label("R1");
    s.rename("E1", "run-1", "S1");
    const auto state = SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv());
    ASSERT_TRUE(state && state->projection);
    EXPECT_EQ(state->projection->runID, "run-1");
    EXPECT_EQ(state->projection->appliedEditIDs, std::vector<std::string>{"E1"});
    // Both turns of the run belong to S1, so one speaker is expected, and the index below relies
    // on that.
    ASSERT_EQ(state->projection->speakers.size(), 1U);
    EXPECT_EQ(state->projection->speakers[0].name, "Ada");
    EXPECT_TRUE(state->projection->joinsSameNames());
    EXPECT_FALSE(state->projection->acousticEcho());
}

// Separates three results: no head gives nullopt, a head or journal that cannot be handled throws,
// and damage, covered by the case table above, is logged while the read goes on.
TEST(SpeakerAnalysisHeadState, GivesNothingWithoutAHeadAndThrowsWhatIsNotDamage) {
    {
        HeadSession s;
        s.publish(revision("R1"));
        EXPECT_EQ(SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv()), std::nullopt);
    }
    {  // A head written by a newer version is not treated as absent.
        HeadSession s;
        s.publish(revision("R1"));
        s.label("R1");
        // Schema 2 must throw where schema 0 is merely logged. Treating both alike would make
        // labels from a newer version look like no labels at all.
        s.pointHead("run-1", 2);
        const auto error = errorOf([&] { SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    }
    // A journal that cannot be read at all ends the read, whether or not the head is usable.
    for (const int headSchema : {1, 0}) {
        HeadSession s;
        s.publish(revision("R1"));
        s.label("R1");
        s.pointHead("run-1", headSchema);
        // No edit was appended in this session, so the path is still free for the folder.
        s.breakJournal();
        EXPECT_TRUE(errorOf([&] { SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv()); })) << headSchema;
    }
}

// --- Track plans ---

SessionManifest manifestWith(const std::vector<std::string>& chunkTracks) {
    // One chunk for each listed track, in the given order, with ids c1, c2 and so on. The order
    // matters to the case that lists system before mic.
    SessionManifest manifest;
    int n = 0;
    for (const auto& track : chunkTracks) {
        manifest.chunks.push_back(testsupport::chunk("c" + std::to_string(++n), track, 0, 10));
    }
    return manifest;
}

TranscriptSegment worded(std::optional<std::string> track, const std::string& id) {
    return testsupport::trackSegment(std::move(track), 0, 1, "hello there", {}, id);
}
// Text of blanks alone: the segment exists and names its track, but must not count as words on it.
TranscriptSegment wordless(std::optional<std::string> track, const std::string& id) {
    return testsupport::trackSegment(std::move(track), 0, 1, "  ", {}, id);
}

MeetingInfo meetingOf(MeetingMode mode) {
    MeetingInfo meeting;
    meeting.mode = mode;
    return meeting;
}

using SpeakerAnalysis::TrackPlan;
// The policy for the user's own microphone in a call. Its id differs from `mic:track`, the id
// byTrack gives, and labelsByTrack depends on that difference.
const TrackPolicy me = TrackPolicy::channel("mic:me", "Me");
const TrackPolicy noWords = TrackPolicy::skipped("No words on this track.");

// The microphone goes to the user without diarization just in a call with nobody else in the room;
// otherwise a track with words is diarized. A track is known if the chunks or the transcript name
// it, and a known track without words is planned as skipped, not dropped.
TEST(SpeakerAnalysisTrackPlans, PlanEachKnownTrackByItsWordsAndTheRoom) {
    struct Case {
        std::string name;
        std::vector<std::string> chunkTracks;
        std::vector<TranscriptSegment> segments;
        MeetingMode mode;
        bool othersInRoom;
        std::vector<TrackPlan> expected;
    };
    // Words on both tracks, for the cases where only the mode, the room or the chunk order should
    // matter.
    const std::vector<TranscriptSegment> both{worded("mic", "a"), worded("system", "b")};
    const std::vector<Case> cases{
        {"call, nobody else in the room", {"mic", "system"}, both, MeetingMode::call, false,
         {{"mic", me}, {"system", TrackPolicy::diarized()}}},
        {"call, others in the room", {"mic", "system"}, both, MeetingMode::call, true,
         {{"mic", TrackPolicy::diarized()}, {"system", TrackPolicy::diarized()}}},
        {"in person", {"mic"}, {worded("mic", "a")}, MeetingMode::inPerson, false,
         {{"mic", TrackPolicy::diarized()}}},
        {"mic only, untracked segments count for it", {"mic"}, {worded(std::nullopt, "a")}, MeetingMode::inPerson,
         false, {{"mic", TrackPolicy::diarized()}}},
        {"two tracks, untracked segments count for neither", {"mic", "system"},
         {worded(std::nullopt, "a"), worded("system", "b")}, MeetingMode::inPerson, false,
         {{"mic", noWords}, {"system", TrackPolicy::diarized()}}},
        {"chunks without words", {"mic", "system"}, {wordless("mic", "a"), worded("system", "b")},
         MeetingMode::call, false, {{"mic", noWords}, {"system", TrackPolicy::diarized()}}},
        {"a track only the transcript names", {}, {worded("system", "b")}, MeetingMode::call, false,
         {{"system", TrackPolicy::diarized()}}},
        {"tracks in candidate order whatever the chunks' order", {"system", "mic"}, both, MeetingMode::inPerson,
         false, {{"mic", TrackPolicy::diarized()}, {"system", TrackPolicy::diarized()}}},
        {"another track gets no plan", {"screen"}, {worded("screen", "a")}, MeetingMode::inPerson, false, {}},
        {"no tracks", {}, {worded(std::nullopt, "a")}, MeetingMode::inPerson, false, {}},
    };
    for (const auto& c : cases) {
        Transcript transcript = revision("R1");
        // The segments of the revision are replaced, so the words that count are those of the
        // case.
        transcript.segments = c.segments;
        EXPECT_EQ(SpeakerAnalysis::trackPlans(transcript, manifestWith(c.chunkTracks), meetingOf(c.mode),
                                              c.othersInRoom),
                  c.expected)
            << c.name;
    }
}

// byTrack swaps each diarized policy for a channel with the id `<track>:track` and leaves channel
// and skipped policies as they are. Mic and system get a readable name; another track, such as
// line, is called by its own name.
TEST(SpeakerAnalysisTrackPlans, WithoutADiarizerEachDiarizedTrackIsOneSpeakerOfItsOwn) {
    const TrackPolicy farSide = TrackPolicy::channel("system:track", "System audio");
    const TrackPolicy room = TrackPolicy::channel("mic:track", "Microphone");
    struct Case {
        std::string name;
        std::vector<TrackPlan> plans;
        std::vector<TrackPlan> expected;
    };
    const std::vector<Case> cases{
        {"a call: the user's channel stays", {{"mic", me}, {"system", TrackPolicy::diarized()}},
         {{"mic", me}, {"system", farSide}}},
        {"others in the room", {{"mic", TrackPolicy::diarized()}, {"system", TrackPolicy::diarized()}},
         {{"mic", room}, {"system", farSide}}},
        {"an imported file or a meeting in person", {{"mic", TrackPolicy::diarized()}}, {{"mic", room}}},
        {"a skipped track stays skipped", {{"mic", noWords}, {"system", TrackPolicy::diarized()}},
         {{"mic", noWords}, {"system", farSide}}},
        {"another track is named after itself", {{"line", TrackPolicy::diarized()}},
         {{"line", TrackPolicy::channel("line:track", "line")}}},
        {"nothing to plan", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerAnalysis::byTrack(c.plans), c.expected) << c.name;
}

// A run is taken as labelled by track when a track in the diarized list carries exactly the
// channel byTrack would have given it. Both id and name count: `system:track` named Alice does not
// match.
TEST(SpeakerAnalysisTrackPlans, LabelsByTrackOnlyWhereATrackNowDiarizedWasGivenToItsTrackSpeaker) {
    // Only track names and policies matter to labelsByTrack, so the runs are made without any
    // turns.
    const auto runOf = [](const std::vector<TrackPlan>& plans) {
        DiarizationRun run;
        for (const TrackPlan& plan : plans) run.tracks.push_back(TrackDiarization{plan.track, plan.policy, {}, {}});
        return run;
    };
    const std::vector<TrackPlan> twoTracks{{"mic", TrackPolicy::diarized()}, {"system", TrackPolicy::diarized()}};
    // The mic keeps the channel `mic:me` and system becomes `system:track`. Asking about system
    // therefore gives true and asking about mic gives false.
    const DiarizationRun byTrack = runOf(SpeakerAnalysis::byTrack({{"mic", me}, {"system", TrackPolicy::diarized()}}));
    const DiarizationRun room = runOf(SpeakerAnalysis::byTrack(twoTracks));
    struct Case {
        std::string name;
        DiarizationRun run;
        std::vector<std::string> diarizedNow;
        bool expected;
    };
    const std::vector<Case> cases{
        {"the far side by track, diarized now", byTrack, {"system"}, true},
        {"the room by track, diarized now", room, {"mic"}, true},
        {"the user's channel is no stand-in", byTrack, {"mic"}, false},
        {"nothing diarized now", room, {}, false},
        {"a diarized run", runOf(twoTracks), {"mic", "system"}, false},
        {"a channel of another name", runOf({{"system", TrackPolicy::channel("system:track", "Alice")}}), {"system"},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerAnalysis::labelsByTrack(c.run, c.diarizedNow), c.expected) << c.name;
}

// --- Hints, alignment, render space, labels ---

TEST(SpeakerAnalysisHints, KeepTheUsersCountOrWidenTheExpectedOne) {
    // A hint from the user wins over the expected count, even when nothing of it survives. With
    // several diarized tracks the number holds for the meeting and not for a track, so just the
    // upper bound is kept: exactly 3 becomes at most 3, and a minimum alone becomes no hint.
    struct Case {
        std::string name;
        std::optional<SpeakerCountHint> user;
        std::optional<std::int64_t> expectedSpeakers;
        std::int64_t diarizedTracks;
        std::optional<SpeakerCountHint> hint;
    };
    // The fields are minimum, maximum and exact count, in that order.
    const auto exactly = [](std::int64_t n) { return SpeakerCountHint{std::nullopt, std::nullopt, n}; };
    // An expected count n is widened to n - 1 up to n + 1 with a minimum of at least 1, so 4 gives
    // 3 to 5 and 1 gives 1 to 2. For the largest value n + 1 would overflow, so the upper bound
    // must stay at n.
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases{
        {"user's exact count, one track", exactly(3), 7, 1, exactly(3)},
        {"user's exact count, no track", exactly(3), std::nullopt, 0, exactly(3)},
        {"user's exact count, two tracks", exactly(3), std::nullopt, 2, SpeakerCountHint{std::nullopt, 3, std::nullopt}},
        {"user's range, two tracks", SpeakerCountHint{2, 4, std::nullopt}, std::nullopt, 2,
         SpeakerCountHint{std::nullopt, 4, std::nullopt}},
        {"user's minimum alone, two tracks", SpeakerCountHint{2, std::nullopt, std::nullopt}, 4, 2, std::nullopt},
        {"expected 1", std::nullopt, 1, 1, SpeakerCountHint{1, 2, std::nullopt}},
        {"expected 4, one track", std::nullopt, 4, 1, SpeakerCountHint{3, 5, std::nullopt}},
        {"expected 4, two tracks", std::nullopt, 4, 2, SpeakerCountHint{std::nullopt, 5, std::nullopt}},
        {"expected 0", std::nullopt, 0, 1, std::nullopt},
        {"expected -3", std::nullopt, -3, 1, std::nullopt},
        {"nothing expected", std::nullopt, std::nullopt, 1, std::nullopt},
        {"the largest count stays its own bound", std::nullopt, largest, 1,
         SpeakerCountHint{largest - 1, largest, std::nullopt}},
    };
    for (const auto& c : cases) {
        MeetingInfo meeting;
        meeting.expectedSpeakers = c.expectedSpeakers;
        EXPECT_EQ(SpeakerAnalysis::speakerHint(c.user, meeting, c.diarizedTracks), c.hint) << c.name;
    }
}

TEST(SpeakerAnalysisAlignment, CallsGetAOneSecondEchoWindow) {
    // Starts from v1 and changes one field, so the comparison also fails if a call changes another
    // parameter.
    AlignmentParameters call = AlignmentParameters::v1;
    call.echoWindowSeconds = 1.0;
    EXPECT_EQ(SpeakerAnalysis::alignmentParameters(meetingOf(MeetingMode::call)), call);
    EXPECT_EQ(SpeakerAnalysis::alignmentParameters(meetingOf(MeetingMode::inPerson)), AlignmentParameters::v1);
}

TEST(SpeakerAnalysisRenderSpace, NeedsTheRenderAndTheReserve) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::int64_t freeBytes;
        double seconds;
        bool allowed;
    };
    // The limit is 1,000,000,000 bytes plus 32,000 for each second. For 3600 s that is
    // 1,000,000,000 + 115,200,000 = 1,115,200,000, which is just enough, and one byte less is
    // refused. A negative, NaN or infinite length is refused however much space is free.
    const std::vector<Case> cases{
        {1'115'200'000, 3600, true},
        {1'115'199'999, 3600, false},
        {1'000'000'000, 0, true},
        {999'999'999, 0, false},
        {std::numeric_limits<std::int64_t>::max(), -1, false},
        {std::numeric_limits<std::int64_t>::max(), nan, false},
        {std::numeric_limits<std::int64_t>::max(), infinity, false},
        {-5, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerAnalysis::renderAllowed(c.freeBytes, c.seconds), c.allowed)
            << c.freeBytes << " bytes, " << c.seconds << " s";
    }
}

TEST(SpeakerAnalysisTrackLabel, NamesTheAudioOfATrack) {
    EXPECT_EQ(SpeakerAnalysis::trackAudioLabel("mic"), "microphone audio");
    EXPECT_EQ(SpeakerAnalysis::trackAudioLabel("system"), "system audio");
    // A track without a label of its own falls back to its name followed by the word audio.
    EXPECT_EQ(SpeakerAnalysis::trackAudioLabel("screen"), "screen audio");
}

}  // namespace SpeakerAnalysisTests
}  // namespace auren
