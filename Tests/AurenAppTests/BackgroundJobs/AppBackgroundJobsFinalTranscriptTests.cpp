/*
 * Checks which meetings enter the final transcript queue without anyone asking, and which stay
 * out. A test fills `deepRows` with candidates, writes the setting and the model's state, and
 * triggers a pass by the set-up, the toggle, a model change or a meeting's end. Once `reconciled`
 * returns, it compares the queue with the identifiers stored under `deepConsideredKey`. That
 * stored record outlives the queue and keeps a meeting from being queued a second time. The last
 * test leaves the battery aside and lets a queued item run once a lock is free.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLockCalls.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "BackgroundJobs/BackgroundJobsFixture.hpp"
#include "Support/TestEnv.hpp"

// The final transcripts the app queues by itself: a meeting that ends, the
// older meetings when the setting is switched on or the model becomes
// installed, and the launch's pass. On battery every automatic item waits,
// so the queue stays as it was made.

namespace auren {
namespace AppBackgroundJobsFinalTranscriptTests {

using apptests::BackgroundJobsFixture;
using Candidate = DeepTranscriptionSchedule::Candidate;

// The age is subtracted from the present, so a negative one dates the meeting ahead: -60 minutes
// means an hour from now. The result passes the finished and transcribable checks, and a test that
// needs a refusal changes a field of its copy. The folder is named but not created.
Candidate finishedMeeting(const BackgroundJobsFixture& f, const std::string& sessionID, std::chrono::minutes age) {
    return Candidate{.sessionID = sessionID,
                     .path = (f.base.folder.path() / "Sessions" / sessionID).string(),
                     .createdAt = testsupport::testEnv().wallNow() - age,
                     .finished = true,
                     .transcribable = true};
}

// Keeps the queue's order, which the tests compare along with the content.
std::vector<std::string> queuedIDs(const BackgroundJobsFixture& f) {
    std::vector<std::string> ids;
    for (const auto& item : f.side->deep()->queue().items) ids.push_back(item.sessionID);
    return ids;
}

// Reads the stored value, not the state of the jobs, so it shows what a later launch would find. A
// missing value, or one that is not an array, gives an empty set. The order is dropped, so the
// comparisons are about membership alone.
std::set<std::string> considered(const BackgroundJobsFixture& f) {
    std::set<std::string> ids;
    const auto stored = f.defaults().value(AppBackgroundJobs::deepConsideredKey);
    if (stored && stored->is_array()) {
        for (const auto& id : *stored) ids.insert(id.get<std::string>());
    }
    return ids;
}

// Final transcripts on since an hour ago, their model installed, on battery.
void finalTranscriptsOn(BackgroundJobsFixture& f) {
    // This is the fixture's member of the same name; the function around it adds the battery,
    // which keeps the queue still enough to be compared. Call it before the set-up, so that the
    // launch's pass already finds both.
    f.finalTranscriptsOn();
    *f.power = PowerSource::Kind::battery;
}

// Returns at once when no pass is under way, so it has to follow the step that starts one. The
// set-up and the toggle begin their pass before they return, which makes it enough to call this
// right after them.
bool reconciled(BackgroundJobsFixture& f) {
    return f.runUntil([&] { return !f.side->deepReconciling(); });
}

TEST(AppBackgroundJobsFinalTranscripts, AMeetingThatEndsIsQueuedOnlyWhenEveryFactAllows) {
    BackgroundJobsFixture f;
    finalTranscriptsOn(f);
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(reconciled(f));
    // The defaults describe a meeting that is allowed. Each refused case changes a single fact, so
    // a wrong result points at that fact. `queued` is the expected outcome, not an input.
    struct Case {
        const char* name;
        bool enabled = true;
        const char* model = "installed";
        bool finished = true;
        bool transcribable = true;
        bool hasDeepTranscript = false;
        bool consideredBefore = false;
        bool queued = false;
    };
    const std::vector<Case> cases{
        {.name = "allowed", .queued = true},
        {.name = "off", .enabled = false},
        {.name = "no-model", .model = "notInstalled"},
        {.name = "not-finished", .finished = false},
        {.name = "not-english", .transcribable = false},
        {.name = "has-final", .hasDeepTranscript = true},
        {.name = "considered", .consideredBefore = true},
    };
    // The cases share one fixture and their rows pile up in the listing. The case's name doubles
    // as the session identifier, which keeps the rows apart, and the end of the loop clears the
    // queue and the record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Candidate meeting = finishedMeeting(f, c.name, std::chrono::minutes(1));
        meeting.finished = c.finished;
        meeting.transcribable = c.transcribable;
        meeting.hasDeepTranscript = c.hasDeepTranscript;
        f.deepRows->push_back(meeting);
        f.defaults().set(AppBackgroundJobs::deepEnabledKey, c.enabled);
        f.state().deepTranscriptionModel = c.model;
        // An array with this one identifier, the form in which the jobs store the record and
        // `considered` reads it.
        if (c.consideredBefore) f.defaults().set(AppBackgroundJobs::deepConsideredKey, nlohmann::json({c.name}));

        f.side->meetingEnded(c.name);
        // Two ways out: the meeting is queued, or it is no longer among those the audio clean-up
        // must wait for. The second lets a refused case end as soon as it is decided, without
        // running into the time limit.
        ASSERT_TRUE(f.runUntil([&] {
            return f.side->deep()->queue().contains(c.name) || !f.side->audioCleanupPending().contains(c.name);
        }));
        EXPECT_EQ(f.side->deep()->queue().contains(c.name), c.queued);
        // A refusal leaves no trace in the record. A meeting turned down because the model was
        // missing, for example, is not marked as considered.
        EXPECT_EQ(considered(f).contains(c.name), c.queued || c.consideredBefore);
        if (c.queued) {
            // Queued as an automatic item at its folder: it waits for power.
            ASSERT_EQ(f.side->deep()->queue().items.size(), 1u);
            EXPECT_FALSE(f.side->deep()->queue().items[0].runNow);
            EXPECT_EQ(f.side->deep()->queue().items[0].path, meeting.path);
        }
        // The next case starts from an empty queue (switched off, the
        // automatic items would go by themselves).
        f.side->deep()->setQueue(DeepTranscriptionQueue());
        f.defaults().remove(AppBackgroundJobs::deepConsideredKey);
    }
}

TEST(AppBackgroundJobsFinalTranscripts, SwitchingOnQueuesWhatReconcileReturnsInOrderAndOnceOnly) {
    BackgroundJobsFixture f;
    f.state().deepTranscriptionModel = "installed";
    *f.power = PowerSource::Kind::battery;
    f.side->setUpBackgroundJobs();
    // Only meetings created from the switch on count: those dated after it
    // (a clock set back since) join, in the listing's order.
    Candidate unfinished = finishedMeeting(f, "unfinished", -std::chrono::minutes(30));
    // Dated inside the accepted time, so that being unfinished is what keeps it out.
    unfinished.finished = false;
    *f.deepRows = {finishedMeeting(f, "before", std::chrono::minutes(5)), finishedMeeting(f, "b", -std::chrono::minutes(60)),
                   unfinished, finishedMeeting(f, "a", -std::chrono::minutes(120))};
    // A function and not a value, because the key is expected to be there only after the toggle
    // below.
    const auto since = [&] { return f.defaults().value(AppBackgroundJobs::deepEnabledSinceKey); };

    f.side->toggleDeepTranscription();
    ASSERT_TRUE(since().has_value());
    ASSERT_TRUE(reconciled(f));
    // The expectation comes from the schedule's own function, given a start 30 seconds back. That
    // reaches behind the moment of the switch, yet still leaves out "before", which is 5 minutes
    // old.
    const std::vector<Candidate> expected =
        DeepTranscriptionSchedule::reconcile(*f.deepRows, testsupport::testEnv().wallNow() - std::chrono::seconds(30),
                                             {}, DeepTranscriptionQueue());
    std::vector<std::string> expectedIDs;
    for (const Candidate& candidate : expected) expectedIDs.push_back(candidate.sessionID);
    // Spells out the result as well. If `reconcile` returned nothing, the comparison of the two
    // lists below would hold with both of them empty.
    EXPECT_EQ(expectedIDs, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(queuedIDs(f), expectedIDs);
    EXPECT_EQ(considered(f), (std::set<std::string>{"a", "b"}));

    // Off takes the automatic items away; on again queues none of them anew.
    f.side->toggleDeepTranscription();
    EXPECT_TRUE(queuedIDs(f).empty());
    f.side->toggleDeepTranscription();
    // Both meetings are dated an hour or more ahead, so they still lie after the second switch.
    // What keeps them out now is the record, which switching off did not clear.
    ASSERT_TRUE(reconciled(f));
    EXPECT_TRUE(queuedIDs(f).empty());
}

TEST(AppBackgroundJobsFinalTranscripts, TheModelBecomingInstalledReconcilesOnceWithTheSettingOn) {
    BackgroundJobsFixture f;
    finalTranscriptsOn(f);
    f.state().deepTranscriptionModel = "notInstalled";
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(reconciled(f));
    // The set-up is expected to install this callback. The cases call it directly, and calling an
    // empty `std::function` throws.
    ASSERT_TRUE(static_cast<bool>(f.state().deepModelChecked));
    *f.deepRows = {finishedMeeting(f, "old", std::chrono::minutes(90)), finishedMeeting(f, "m1", std::chrono::minutes(40)),
                   finishedMeeting(f, "m2", std::chrono::minutes(20))};

    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> queued;
    };
    // The cases build on each other through one queue. The setting has been on for an hour, so the
    // step to installed takes the meetings of 40 and 20 minutes ago and leaves the one of 90. The
    // last case expects the same two again, because nothing has changed for the model.
    for (const Case& c : std::vector<Case>{{"notInstalled", "downloading", {}},
                                           {"downloading", "installed", {"m1", "m2"}},
                                           {"installed", "installed", {"m1", "m2"}}}) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        // A new meeting that any further pass would pick up. If it stays out of the queue, no pass
        // was made.
        if (std::string(c.from) == "installed") f.deepRows->push_back(finishedMeeting(f, "m3", std::chrono::minutes(5)));
        // The state gets the new value first and the callback is then told the previous one; a
        // change to installed is recognised from the two together.
        f.state().deepTranscriptionModel = c.to;
        f.state().deepModelChecked(std::optional<std::string>(c.from));
        ASSERT_TRUE(reconciled(f));
        EXPECT_EQ(queuedIDs(f), c.queued);
    }
}

TEST(AppBackgroundJobsFinalTranscripts, TheLaunchPassHoldsSummariesUntilItEndsAndForgetsMeetingsGone) {
    BackgroundJobsFixture f;
    finalTranscriptsOn(f);
    // "cancelled" is both recorded and listed, "gone" is recorded but no longer listed. The pass
    // has to keep the first entry and drop the second.
    f.defaults().set(AppBackgroundJobs::deepConsideredKey, nlohmann::json({"cancelled", "gone"}));
    *f.deepRows = {finishedMeeting(f, "cancelled", std::chrono::minutes(50)),
                   finishedMeeting(f, "fresh", std::chrono::minutes(10))};
    f.side->setUpBackgroundJobs();
    // Checked before the loop is pumped: the set-up itself announces the pass to the summaries, so
    // none can slip in before the listing is back.
    EXPECT_EQ(f.side->summaries()->jobs->reconciling(), 1);
    EXPECT_FALSE(f.side->summaries()->jobs->launchReady());

    ASSERT_TRUE(reconciled(f));
    EXPECT_EQ(f.side->summaries()->jobs->reconciling(), 0);
    EXPECT_TRUE(f.side->summaries()->jobs->launchReady());
    // The meeting taken off the queue before stays off it.
    EXPECT_EQ(queuedIDs(f), std::vector<std::string>{"fresh"});
    // "fresh" was added when it was queued, "cancelled" stayed because it is still listed, and
    // "gone" went with its meeting.
    EXPECT_EQ(considered(f), (std::set<std::string>{"cancelled", "fresh"}));
}

TEST(AppBackgroundJobsFinalTranscripts, WithTheSettingOffTheLaunchListsNothingAndSummariesMayStart) {
    BackgroundJobsFixture f;
    *f.deepRows = {finishedMeeting(f, "m", std::chrono::minutes(10))};
    f.side->setUpBackgroundJobs();
    // Asked straight after the set-up, without pumping, so this shows that no pass was begun, not
    // that one has already ended.
    EXPECT_FALSE(f.side->deepReconciling());
    EXPECT_TRUE(f.side->summaries()->jobs->launchReady());
    EXPECT_TRUE(queuedIDs(f).empty());
}

// Meetings are dated to the whole second: one made in the second the setting
// was switched on, after it, counts.
TEST(AppBackgroundJobsFinalTranscripts, AMeetingMadeInTheSecondTheSettingWasSwitchedOnIsQueued) {
    BackgroundJobsFixture f;
    finalTranscriptsOn(f);
    const auto second = std::chrono::floor<std::chrono::seconds>(testsupport::testEnv().wallNow());
    // The switch is stored as seconds with a fraction. If the current second is 100, it holds
    // 100.4, while the two meetings are dated 100 and 99. Compared as they stand, both would be
    // too early; the meeting dated 100 has to count all the same and the one dated 99 must not.
    f.defaults().set(AppBackgroundJobs::deepEnabledSinceKey,
                     std::chrono::duration<double>((second + std::chrono::milliseconds(400)).time_since_epoch()).count());
    Candidate made = finishedMeeting(f, "same-second", std::chrono::minutes(0));
    // Replaces the date the helper worked out, which has a fraction of its own and could fall into
    // a different second.
    made.createdAt = second;
    Candidate before = finishedMeeting(f, "second-before", std::chrono::minutes(0));
    before.createdAt = second - std::chrono::seconds(1);
    *f.deepRows = {before, made};
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(reconciled(f));
    EXPECT_EQ(queuedIDs(f), std::vector<std::string>{"same-second"});
}

// A pass this app left running before a quit (or the tool's own) holds the
// machine-wide lock when the app starts again: nothing tells the app when it
// lets go, so the jobs look again every little while and the queue goes on.
TEST(AppBackgroundJobsFinalTranscripts, AQueueBlockedByAnotherHolderOfTheLockGoesOnOnceItLetsGo) {
    BackgroundJobsFixture f;
    ASSERT_TRUE(f.queueFinalTranscript(f.session("m")));
    DeepTranscriptionLock::Holder holder;
    holder.pid = 4242;
    holder.sessionID = "m";
    // The path has to be the one the jobs look at, or they would not be blocked. The lock is held
    // for as long as the returned object lives, so the variable must stay in scope until the
    // `reset` below.
    auto lock = DeepTranscriptionLock::take(holder, f.base.folder.path() / "support" / "deep-transcription.lock",
                                            std::chrono::nanoseconds(0),
                                            DeepTranscriptionLockCalls{.env = testsupport::testEnv()});
    ASSERT_NE(lock, nullptr);
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(reconciled(f));
    f.base.harness.main->runUntilIdle();
    // Makes sure that the coordinator has seen the lock. The missing tool call below is then due
    // to the lock and not to a queue that had nothing to offer.
    ASSERT_TRUE(f.side->coordinator()->lock().held);
    EXPECT_TRUE(f.base.tool.calls("session deep-transcribe").empty());

    // Lets go of the lock without a call to the jobs. Whatever starts the transcript afterwards
    // has to come from their own repeated look.
    lock.reset();
    ASSERT_TRUE(f.base.runUntil([&] { return !f.base.tool.calls("session deep-transcribe").empty(); },
                                std::chrono::seconds(1)))
        << "the queue never went on after the lock was let go";
}

}  // namespace AppBackgroundJobsFinalTranscriptTests
}  // namespace auren
