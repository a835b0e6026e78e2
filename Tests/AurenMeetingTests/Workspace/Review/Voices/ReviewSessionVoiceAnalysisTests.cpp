/*
 * Checks how a review session starts working out voices: which turns a pass takes, what a start
 * leaves in the session's state and voice cache, what keeps a pass from starting, and how an
 * opening takes up voice samples still owed. Opening a Review starts the first pass by itself, so
 * a test that then calls startVoiceAnalysis() is looking at a second start. The scripted engine
 * records the passes it is handed, and the tests compare those requests and the state around them.
 * An epoch ties a pass to the cache, so results that come in under an older epoch are ignored.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/ReviewOpening.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionVoiceAnalysisTests {

using Operation = ReviewSession::Operation;
using VoiceAnalysis = ReviewSession::VoiceAnalysis;
using PeopleStoreFixture::StoreFolder;
using testsupport::labelledSessionMade;
using testsupport::LabelledSession;
using testsupport::ScriptedReviewEngine;
using testsupport::TemporaryFolder;
using testsupport::threeTurnRun;
using testsupport::UnaskedExtractor;
using testsupport::waitUntil;

// R1 (T1 on the microphone, T2 on the system track, T3 on the microphone,
// each 3.3 s) with both tracks labelled by diarization.
DiarizationRun diarizedRun(const std::string& sessionID) {
    DiarizationRun run = threeTurnRun(sessionID, labelledSessionMade, {"S1", "S2", "S1"});
    // Both policies must be diarized for all three turns to enter the pass; a track labelled as a
    // channel or skipped has its turns left out.
    run.tracks = {TrackDiarization{"mic", TrackPolicy::diarized(), {}, {}},
                  TrackDiarization{"system", TrackPolicy::diarized(), {}, {}}};
    return run;
}

// Keeps the order of the turns, so comparing the ids checks order as well as membership.
std::vector<std::string> idsOf(const std::vector<ProjectedTurn>& turns) {
    std::vector<std::string> ids;
    for (const auto& turn : turns) ids.push_back(turn.id);
    return ids;
}

// A review of the meeting labelled with diarizedRun, opened with an
// extractor on a manual main executor with its own workers.
struct Review {
    LabelledSession meeting;
    // Must stay above `main`, whose initialiser takes it. Members are destroyed in reverse, so the
    // session's own references go before this struct's executor and workers.
    WorkerPool workers{2, "review-voice-test"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ScriptedReviewEngine> engine = ScriptedReviewEngine::make();
    std::shared_ptr<VoiceSampleExtractor> extractor = std::make_shared<UnaskedExtractor>();
    std::shared_ptr<ReviewSession> session;
    int changes = 0;

    Review() {
        // The labels are written before any opening, so the session finds run R1 and its
        // projection and can start a pass at once.
        meeting.label(diarizedRun(meeting.id()));
        meeting.close();
    }

    // Returned by value, so a test can add services to it, such as a people store, before handing
    // it to open().
    ReviewSession::Opening opening() const {
        return {.services = {.main = main,
                             .engine = engine,
                             .timer = timer,
                             .session = meeting.session(),
                             .baseExtractor = extractor,
                             .env = SystemEnv::host()}};
    }
    // Opens the review; false when the opening failed.
    bool open(ReviewSession::Opening opening) {
        session = testsupport::openedReviewOrNone(main, std::move(opening));
        if (!session) return false;
        // Set once the opening has returned, so `changes` counts what is announced from here on.
        session->setOnChange([this] { ++changes; });
        return true;
    }
    bool open() { return open(opening()); }
    // This and editQueue() dereference the session, so call them only after open() has returned
    // true.
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
};

// Calls passTurns() directly on a made-up projection. A turn is taken when it is on the microphone
// or system track, that track is diarized, the turn is not modified, and its length is finite and
// at least 2 s, with a little slack for rounding.
TEST(ReviewSessionVoiceAnalysis, APassWorksOutLongUnchangedTurnsOfTheDiarizedMicrophoneAndSystemTracks) {
    Review review;
    ASSERT_TRUE(review.open());
    const ProjectedTurn model = review.state().snapshot.projection->turns.front();
    // Comparisons with NaN are false, so whether a bare length check lets such a turn in depends
    // on how it is written. An endless turn would pass a plain minimum: infinity less 70 is still
    // infinity.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Turn {
        const char* id;
        const char* track;
        double start;
        double end;
        bool modified = false;
    };
    // 10.25 and 12.25 are exact in binary, so the first turn sits right on the limit. The 1.9 s
    // turn shows that the slack for rounding stays below a tenth of a second.
    const std::vector<Turn> turns{
        {"exactly-2s", "mic", 10.25, 12.25},
        {"2s-in-decimals", "mic", 0.3, 2.3},  // 2.3 - 0.3 is a hair under 2
        {"1.9s", "mic", 20, 21.9},
        {"split", "mic", 30, 40, true},
        {"system-long", "system", 40, 50},
        {"screen", "screen", 50, 60},
        {"no-end", "mic", 60, nan},
        {"endless", "mic", 70, infinity},
        {"no-start", "mic", nan, 80},
        {"mic-long", "mic", 80, 90},
    };
    SpeakerProjection projection = *review.state().snapshot.projection;
    projection.turns.clear();
    for (const Turn& turn : turns) {
        // A copy of a real turn fills the fields this test does not care about; the ones that
        // decide the choice are overwritten below.
        ProjectedTurn made = model;
        made.id = turn.id;
        made.track = turn.track;
        made.start = turn.start;
        made.end = turn.end;
        made.modified = turn.modified;
        projection.turns.push_back(made);
    }
    struct Case {
        const char* name;
        std::vector<TrackDiarization> tracks;
        std::vector<std::string> analysed;
    };
    const auto track = [](const char* name, TrackPolicy policy) {
        return TrackDiarization{name, std::move(policy), {}, {}};
    };
    // The expected ids follow the projection's order and are not grouped by track, so
    // "system-long" comes before "mic-long". The screen track is diarized in the first case and
    // its turn is still left out. With no tracks listed, no turn qualifies.
    const std::vector<Case> cases{
        {"both diarized",
         {track("mic", TrackPolicy::diarized()), track("system", TrackPolicy::diarized()),
          track("screen", TrackPolicy::diarized())},
         {"exactly-2s", "2s-in-decimals", "system-long", "mic-long"}},
        {"system a channel",
         {track("mic", TrackPolicy::diarized()), track("system", TrackPolicy::channel("system:them", "Them"))},
         {"exactly-2s", "2s-in-decimals", "mic-long"}},
        {"microphone skipped",
         {track("mic", TrackPolicy::skipped("No words on this track.")), track("system", TrackPolicy::diarized())},
         {"system-long"}},
        {"no track labelled", {}, {}},
    };
    for (const Case& c : cases) {
        // Works on a copy, so the session's own run keeps its tracks and no case affects the next.
        DiarizationRun run = *review.state().snapshot.run;
        run.tracks = c.tracks;
        EXPECT_EQ(idsOf(ReviewVoices::passTurns(projection, run)), c.analysed) << c.name;
    }
}

// Follows one opening through the request given to the engine, the epoch and run kept with the
// voices, the progress shown, and the cache.
TEST(ReviewSessionVoiceAnalysis, OpeningStartsAPassOverTheTracksTurnsUnderANewCacheEpoch) {
    Review review;
    // Starts before the opening so that the lines logged during it are caught; the pass's line is
    // the second of them.
    const LogCapture capture;
    ASSERT_TRUE(review.open());
    auto& state = review.state();

    ASSERT_EQ(review.engine->passes.size(), 1U);
    const ReviewVoicePass& pass = review.engine->passes[0];
    EXPECT_EQ(pass.extractor, review.extractor);
    EXPECT_EQ(pass.session, review.meeting.session());
    // Turns are grouped by track, so T1 and T3 share the microphone's group although T2 lies
    // between them in time. At 3.3 s each, all three are long enough.
    const std::vector<ReviewVoicePass::Group> groups{
        {"mic", {TurnRef("T1", 0, 3.3), TurnRef("T3", 20, 23.3)}},
        {"system", {TurnRef("T2", 10, 13.3)}},
    };
    EXPECT_EQ(pass.groups, groups);
    // Zero is the epoch when no pass is under way, so a pass must never be given it.
    EXPECT_NE(pass.epoch, 0);
    EXPECT_EQ(review.session->voiceAnalyser().voices().epoch(), pass.epoch);
    EXPECT_TRUE(state.voiceCache->isComputing());
    EXPECT_EQ(review.session->voiceAnalyser().voices().runID(), std::optional<std::string>("R1"));
    // Progress counts tracks, not turns: none of two is done, although the pass covers three
    // turns.
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::running(0, 2));
    EXPECT_TRUE(review.session->voiceAnalyser().voices().task());
    EXPECT_EQ(review.changes, 0) << "the opening tells nobody";
    const auto lines = capture.messages("review");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1], "Session " + review.meeting.id() + ": working out the voices of 3 turns on 2 tracks");

    // A store under the pass's epoch is the cache's current one.
    state.voiceCache->store({}, pass.groups[0].turns, "mic", pass.epoch);
    // Coverage counts the turns that were asked for, not the voices found: the store above held no
    // embeddings but named T1 and T3, which gives 2.
    EXPECT_EQ(state.voiceCache->coveredTurns(), 2);
}

TEST(ReviewSessionVoiceAnalysis, AMicrophoneOnlyMeetingIsOnePassOfOneTrackAndIsShown) {
    Review review;
    ASSERT_TRUE(review.open());
    auto& state = review.state();
    // Entry 1 is the system track, in the order diarizedRun lists them. Making it a channel leaves
    // T1 and T3 as the turns to work out.
    state.snapshot.run->tracks[1].policy = TrackPolicy::channel("system:them", "Them");
    // Starts after the opening, so the lines compared below come from the second start alone.
    const LogCapture capture;

    review.session->voiceAnalyser().startVoiceAnalysis();

    ASSERT_EQ(review.engine->passes.size(), 2U);
    const ReviewVoicePass& pass = review.engine->passes[1];
    ASSERT_EQ(pass.groups.size(), 1U);
    EXPECT_EQ(pass.groups[0].track, "mic");
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::running(0, 1));
    EXPECT_EQ(review.session->voiceAnalyser().voices().epoch(), pass.epoch);
    // The callback is in place by now, so this start's announcement is counted, and it must be a
    // single one.
    EXPECT_EQ(review.changes, 1);
    EXPECT_EQ(capture.messages("review"),
              std::vector<std::string>{"Session " + review.meeting.id() +
                                       ": working out the voices of 2 turns on 1 tracks"});
}

// Starting again while a pass is running gives the new one its own epoch. What the first pass
// delivers afterwards must neither fill the cache nor mark it as done.
TEST(ReviewSessionVoiceAnalysis, ASecondStartLeavesNothingToTheFirstPassesLateResults) {
    Review review;
    ASSERT_TRUE(review.open());
    auto& state = review.state();
    // A copy rather than a reference, because the second start adds to `passes` and the first
    // request is still needed after that.
    const ReviewVoicePass first = review.engine->passes.at(0);

    review.session->voiceAnalyser().startVoiceAnalysis();

    ASSERT_EQ(review.engine->passes.size(), 2U);
    const ReviewVoicePass& second = review.engine->passes[1];
    EXPECT_NE(second.epoch, first.epoch);
    EXPECT_EQ(review.session->voiceAnalyser().voices().epoch(), second.epoch);
    // Plays the late first pass: a store for its microphone turns, then its end, both under the
    // old epoch. Were the epoch not checked, the cache would cover 2 turns and no longer be
    // computing.
    state.voiceCache->store({TurnEmbedding{"T1", 3.3, {}}}, first.groups[0].turns, "mic", first.epoch);
    state.voiceCache->finish(first.epoch);
    EXPECT_EQ(state.voiceCache->coveredTurns(), 0) << "the first pass's store is ignored";
    EXPECT_TRUE(state.voiceCache->isComputing()) << "and its end does not end the second";
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::running(0, 2));
}

// Opens a review with a pass running, puts one obstacle in place and starts again. The start must
// clear what the old pass left even though no new pass follows, so the session does not go on
// showing a pass as running.
TEST(ReviewSessionVoiceAnalysis, NoPassStartsWhileAnythingStandsInItsWay) {
    struct Case {
        std::string name;
        std::function<void(ReviewSession::State&, ReviewEditQueue&)> change;
    };
    const std::vector<Case> cases{
        {"voices not analysed", [](auto& state, auto&) { state.analyseVoices = false; }},
        {"closed", [](auto&, auto& queue) { queue.close(); }},
        {"background stopped", [](auto& state, auto&) { state.backgroundStopped = true; }},
        {"paused",
         [](auto&, auto& queue) {
             queue.pauses().push_back({ReviewMaintenance::Hold(ReviewMaintenance::Command::cleanUp), "Cleaning up."});
         }},
        {"relabel queued",
         [](auto&, auto& queue) {
             queue.operations().push_back(Operation::make(Operation::Relabel{}, 0, std::string("R1"), {}));
         }},
        {"no extractor", [](auto& state, auto&) { state.baseExtractor.reset(); }},
        {"no run", [](auto& state, auto&) { state.snapshot.run.reset(); }},
        {"no projection", [](auto& state, auto&) { state.snapshot.projection.reset(); }},
        {"audio deleted", [](auto& state, auto&) { state.snapshot.audioDeleted = true; }},
        {"no turn long enough",
         [](auto& state, auto&) {
             // Leaves every turn 1.9 s long, just under the 2 s a pass asks for.
             for (auto& turn : state.snapshot.projection->turns) turn.end = turn.start + 1.9;
         }},
        {"every turn split",
         [](auto& state, auto&) {
             for (auto& turn : state.snapshot.projection->turns) turn.modified = true;
         }},
    };
    for (const Case& c : cases) {
        Review review;
        ASSERT_TRUE(review.open()) << c.name;
        auto& state = review.state();
        // Without a running pass to begin with, the checks for an off state below would prove
        // nothing.
        ASSERT_TRUE(state.voiceAnalysis.isRunning()) << c.name;
        // Read just before the start under test, since the opening may already have dropped
        // voices.
        const int drops = review.engine->voiceDrops;
        c.change(state, review.editQueue());

        review.session->voiceAnalyser().startVoiceAnalysis();

        EXPECT_EQ(review.engine->voiceDrops, drops + 1) << c.name << ": the old voices go first";
        // The one pass is the opening's own; a second would mean the obstacle was missed.
        EXPECT_EQ(review.engine->voicePasses, 1) << c.name;
        EXPECT_TRUE(state.voiceAnalysis.isOff()) << c.name;
        // Epoch, task, run and the cache's computing flag are cleared together, so no part of the
        // session still points to the old pass.
        EXPECT_EQ(review.session->voiceAnalyser().voices().epoch(), 0) << c.name;
        EXPECT_FALSE(review.session->voiceAnalyser().voices().task()) << c.name;
        EXPECT_FALSE(review.session->voiceAnalyser().voices().runID()) << c.name;
        EXPECT_FALSE(state.voiceCache->isComputing()) << c.name;
        EXPECT_EQ(review.changes, 0) << c.name;
    }
}

// An entry saved for a meeting is a debt from an earlier review. It is taken up when a people
// store is given and the entry belongs to the meeting being opened; otherwise no problem is shown
// and no sync is scheduled.
TEST(ReviewSessionVoiceAnalysis, OpeningTakesUpTheVoiceSamplesAnEarlierReviewOwed) {
    const std::string disk = "Disk full.";
    struct Case {
        std::string name;
        bool peopleStore;
        bool forThisMeeting;
        PendingVoiceSamples::Entry entry;
        std::optional<std::string> problem;
        std::map<std::string, ReviewSession::EnrollRequest> enroll;
    };
    // An empty entry still counts as owed: it asks for a sync without naming a voice to learn. An
    // entry naming P1 with 4 becomes an enroll request with the same 4, and its problem text is
    // added to the message.
    const std::vector<Case> cases{
        {"samples not updated",
         true,
         true,
         {},
         "When this meeting's review last closed, the voice samples learned from this meeting could not be "
         "updated; trying again.",
         {}},
        {"a voice not learned",
         true,
         true,
         {{{"P1", 4}}, disk},
         "When this meeting's review last closed, a voice could not be learned; trying again. Disk full.",
         {{"P1", ReviewSession::EnrollRequest{4, {"earlier-review"}}}}},
        {"no people store", false, true, {{{"P1", 4}}, disk}, std::nullopt, {}},
        {"another meeting's entry", true, false, {{{"P1", 4}}, disk}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Review review;
        const TemporaryFolder defaults;
        const PendingVoiceSamples pending{UserDefaults(defaults / "config", testsupport::testEnv())};
        const std::string sessionID = c.forThisMeeting ? review.meeting.id() : "another-meeting";
        // Must be written before the opening, which is when the session looks for it.
        pending.mark(sessionID, c.entry);
        const StoreFolder people;
        people.save(SpeakerProfileDatabase{});
        auto opening = review.opening();
        opening.services.pendingVoices = pending;
        if (c.peopleStore) opening.services.profiles = people.store();
        const LogCapture capture;

        ASSERT_TRUE(review.open(std::move(opening))) << c.name;
        const auto& state = review.state();

        EXPECT_EQ(state.voiceProblem, c.problem) << c.name;
        EXPECT_EQ(review.session->sampleSync().samples().enroll(), c.enroll) << c.name;
        // A case that expects a problem also expects the debt, one request, one scheduled sync and
        // one log line; the others expect none of these.
        const bool owed = c.problem.has_value();
        EXPECT_EQ(review.session->sampleSync().samples().owed(), owed) << c.name;
        EXPECT_EQ(review.session->sampleSync().samples().requests(), owed ? 1 : 0) << c.name;
        EXPECT_EQ(review.engine->sampleSyncSchedules, owed ? 1 : 0) << c.name;
        // The opening only schedules the sync, so the entry must outlast it; otherwise the debt
        // would be off the record before it was settled.
        EXPECT_EQ(pending.entry(sessionID), std::optional(c.entry)) << c.name << ": the entry stays";
        const std::string line =
            "Session " + review.meeting.id() + ": running a voice sample sync an earlier review could not finish";
        const auto lines = capture.messages("review");
        // Counts the line instead of just finding it, so logging it twice fails too.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), owed ? 1 : 0) << c.name;
        EXPECT_TRUE(state.voiceAnalysis.isRunning()) << c.name << ": the voices are worked out all the same";
    }
}

}  // namespace ReviewSessionVoiceAnalysisTests
}  // namespace auren
