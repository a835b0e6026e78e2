/*
 * Exercises the job that deletes old meeting audio, from its setting to the command it runs. A
 * test puts meetings into `audioRows`, scripts the tool's answers, writes the setting to the
 * defaults and calls `setUpBackgroundJobs`, which starts the scans. It then pumps the fixture's
 * loop until a state is reached and compares the recorded `session clean-audio` commands. The
 * later tests check what a run does to reviews, use marks and owed voice samples, and what keeps a
 * meeting from being cleaned. The coordinator and the kinds are created by the set-up, so code
 * that reads them has to come after it.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupJobs.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "BackgroundJobs/BackgroundJobsFixture.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AppBackgroundJobsAudioCleanupTests {

using apptests::BackgroundJobsFixture;

// The local object is a handle on the fixture's defaults, so what it writes stays after it is
// gone. Called before the set-up, this is the setting the launch finds; called later, the jobs
// still have to learn of the change, through `audioCleanupSettingChanged` or a folder watch.
void cleanUpAfter(const BackgroundJobsFixture& f, std::int64_t days) {
    const MeetingAudioPreferences preferences(f.defaults());
    preferences.setCleansUp(true);
    preferences.setCleanupDays(days);
}

// The set-up's scans are all back and every pass they asked for is done.
bool settled(BackgroundJobsFixture& f) {
    // Needs the set-up to have run, since it goes through the coordinator.
    return f.runUntil([&] {
        // `scanned()` is asked as well because `scanning()` is also false before the echo scan has
        // begun. The audio clean-up gets no such check: with its setting off it never scans, and
        // waiting for a scan would not end.
        return f.side->echo()->scanned() && !f.side->echo()->scanning() && !f.side->summaries()->jobs->scanning() &&
               !f.side->audioCleanup()->scanning() && !f.side->coordinator()->isRunning();
    });
}

// ---- The setting ----

TEST(AppBackgroundJobsAudioCleanup, IsTheFourthKindAndOffersNothingWhileTheSettingIsOff) {
    BackgroundJobsFixture f;
    *f.audioRows = {f.recordedMeeting("old", 40)};
    // The deletion is scripted from the start, so the absence of runs in the first half comes from
    // the setting and not from a tool without an answer.
    f.cleanupDeletes("old");
    f.side->setUpBackgroundJobs();
    ASSERT_NE(f.side->audioCleanup(), nullptr);
    const auto& kinds = f.side->coordinator()->kinds();
    ASSERT_EQ(kinds.size(), 4u);
    // The position is checked as well as the presence: the clean-up is last of the four kinds.
    EXPECT_EQ(kinds[3], f.side->audioCleanup());
    EXPECT_EQ(f.side->audioCleanup()->root, f.state().controller->root());

    // Once the launch's own work is done, one more pass is asked for by hand. Without it, an empty
    // list of runs could just mean that nobody had asked for work since.
    ASSERT_TRUE(settled(f));
    f.side->coordinator()->schedule(false);
    f.base.harness.main->runUntilIdle();
    EXPECT_TRUE(f.cleanupRuns().empty());
    // Off: the sessions folder is not even listed.
    EXPECT_FALSE(f.side->audioCleanup()->scannedAt().has_value());

    // Turned on, the change lists the folder and the old meeting is cleaned.
    cleanUpAfter(f, 30);
    // No watch is installed in this test, so the change has to be announced by hand after the
    // defaults are written.
    f.side->audioCleanupSettingChanged();
    ASSERT_TRUE(f.runUntil([&] { return f.side->audioCleanup()->endedSessions().contains("old"); }));
    EXPECT_EQ(f.cleanupRuns(), std::vector<std::string>{"session clean-audio " +
                                                        f.recordedMeeting("old", 40).directory.string() +
                                                        " --older-than 30 --json"});
}

// The setting written to the defaults file (here through another handle on
// it, as another process or the app's own setters write it) reaches the jobs
// through the watch of its folder.
TEST(AppBackgroundJobsAudioCleanup, ASettingWrittenToTheDefaultsIsFollowed) {
    BackgroundJobsFixture f;
    *f.audioRows = {f.recordedMeeting("old", 40)};
    f.cleanupDeletes("old");
    *f.watch = [&f](const std::filesystem::path& folder, std::function<void()> onChange) -> std::shared_ptr<void> {
        // Replaces the fixture's watch with a real folder watcher that reports on the harness's
        // main loop, which `runUntil` pumps. It is put in place before the set-up so that the
        // set-up can use it.
        return FolderWatcher::make(folder, *f.base.harness.main, std::move(onChange), testsupport::testEnv());
    };
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(settled(f));
    EXPECT_FALSE(f.side->audioCleanup()->scannedAt().has_value());

    // A separate `UserDefaults` on the same folder: nothing is written through the handle the jobs
    // use, and the test does not call `audioCleanupSettingChanged`, so the run below has to come
    // from the watch.
    const MeetingAudioPreferences elsewhere(UserDefaults(f.defaults().fileURL().parent_path(), testsupport::testEnv()));
    // The days are written before the switch. A look between the two writes still finds the
    // clean-up off, and whoever sees it on also finds 30 days.
    elsewhere.setCleanupDays(30);
    elsewhere.setCleansUp(true);
    ASSERT_TRUE(f.runUntil([&] { return f.side->audioCleanup()->endedSessions().contains("old"); }))
        << "the clean-up never ran after its setting was switched on";
    // Two writes reached the file, yet the meeting is cleaned once.
    EXPECT_EQ(f.cleanupRuns().size(), 1u);
}

TEST(AppBackgroundJobsAudioCleanup, CleansOnlyTheMeetingsOlderThanTheSettingWithItsDays) {
    // `cleaned` lists the expected meetings in the order of their runs, not of the listing. With 7
    // days both the 40 and the 10 day old meeting are past the limit, the older first; with 30
    // days 40 is past it and 10 is not; with 90 days neither is.
    struct Case {
        const char* name;
        std::int64_t days;
        std::vector<std::string> cleaned;
    };
    const std::vector<Case> cases{
        {"a week", 7, {"forty", "ten"}},
        {"a month", 30, {"forty"}},
        {"a quarter", 90, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, since ended sessions and recorded runs would otherwise
        // carry over and upset the counts.
        BackgroundJobsFixture f;
        // Listed newest first: the oldest is still cleaned first.
        *f.audioRows = {f.recordedMeeting("ten", 10), f.recordedMeeting("forty", 40)};
        f.base.tool.put("session.code", "0");
        cleanUpAfter(f, c.days);
        f.side->setUpBackgroundJobs();
        // The scan time matters for the 90 day case: there the expected count is 0, which is true
        // before anything has been listed, so the count alone would end the wait too early.
        ASSERT_TRUE(f.runUntil([&] {
            return f.side->audioCleanup()->scannedAt().has_value() &&
                   f.side->audioCleanup()->endedSessions().size() == c.cleaned.size();
        }));
        ASSERT_TRUE(settled(f));
        const std::vector<std::string> runs = f.cleanupRuns();
        // Has to be an `ASSERT`: the loop below indexes `c.cleaned` with positions taken from
        // `runs`.
        ASSERT_EQ(runs.size(), c.cleaned.size());
        for (std::size_t index = 0; index < runs.size(); ++index) {
            // The age passed here is 0 because only the directory is used, and that follows from
            // the identifier, not from the age.
            EXPECT_EQ(runs[index], "session clean-audio " + f.recordedMeeting(c.cleaned[index], 0).directory.string() +
                                       " --older-than " + std::to_string(c.days) + " --json");
        }
    }
}

// ---- A run ----

TEST(AppBackgroundJobsAudioCleanup, ARunMarksTheMeetingHoldsItsReviewAndLetsGoOfBothWhenItEnds) {
    struct Case {
        const char* name;
        bool reviewsLinked;
    };
    for (const Case& c : std::vector<Case>{{"with the reviews", true}, {"without the reviews", false}}) {
        SCOPED_TRACE(c.name);
        BackgroundJobsFixture f;
        // Empty links take the place of the reviews before the set-up, so the end of the run has
        // no review to give back and must take the other path checked below.
        if (!c.reviewsLinked) f.side->linkReviews({});
        *f.audioRows = {f.recordedMeeting("m", 40)};
        // Two meetings owe samples but one is cleaned, so the end of the test can tell forgetting
        // one entry from clearing the whole store.
        PendingVoiceSamples pending{f.defaults()};
        pending.mark("m", PendingVoiceSamples::Entry{.enroll = {{"person", 12}}});
        pending.mark("kept", PendingVoiceSamples::Entry{.enroll = {{"person", 13}}});
        f.cleanupDeletes("m");
        // While `session.hold` exists the tool's run does not finish, which gives the test time to
        // look at the state in the middle of it. Dropping it lets the run end.
        f.base.tool.put("session.hold", "");
        cleanUpAfter(f, 7);
        f.side->setUpBackgroundJobs();
        AppReviewsParts reviews{.defaults = f.defaults()};
        // Fills in the callbacks of `reviews`; `backgroundHold` is called through them from here
        // on, as a review would do it.
        f.side->bindReviews(reviews);
        ASSERT_TRUE(f.runUntil([&] { return f.cleanupRunning("m") && f.cleanupRuns().size() == 1; }));

        // The list shows the work; a review opened now is read-only under
        // the clean-up's banner.
        EXPECT_EQ(f.state().controller->uses().use("m"), std::optional<std::string>("Deleting old audio\u2026"));
        // Kept for later: the hold handed back when the run ends must equal the one given out
        // during it.
        const std::optional<ReviewMaintenance::Hold> hold = reviews.backgroundHold("m");
        ASSERT_TRUE(hold.has_value());
        EXPECT_EQ(hold->command(), ReviewMaintenance::Command::deleteAudio);
        EXPECT_EQ(ReviewMaintenance::response(hold->command()),
                  ReviewMaintenance::Response(ReviewMaintenance::ReadOnly{"Murmel is deleting this meeting's audio."}));
        EXPECT_FALSE(reviews.backgroundHold("other").has_value());

        f.base.tool.drop("session.hold");
        ASSERT_TRUE(f.runUntil([&] { return !f.cleanupRunning("m"); }));
        EXPECT_FALSE(reviews.backgroundHold("m").has_value());
        EXPECT_FALSE(f.state().controller->uses().use("m").has_value());
        if (c.reviewsLinked) {
            // With reviews linked, the end goes to them once, together with the hold. Without
            // them, the branch below expects the end to be counted in `maintenanceEnded` instead.
            EXPECT_EQ(*f.finished, std::vector<std::string>{"m"});
            ASSERT_TRUE(f.finishedHolds->at("m").has_value());
            EXPECT_EQ(f.finishedHolds->at("m"), hold);
        } else {
            EXPECT_EQ(f.state().maintenanceEnded["m"], 1);
        }
        // The samples owed from the deleted audio are forgotten, no others.
        EXPECT_FALSE(pending.entry("m").has_value());
        EXPECT_TRUE(pending.entry("kept").has_value());
        EXPECT_TRUE(f.side->audioCleanup()->endedSessions().contains("m"));
    }
}

TEST(AppBackgroundJobsAudioCleanup, AKeptMeetingKeepsItsOwedVoiceSamples) {
    BackgroundJobsFixture f;
    *f.audioRows = {f.recordedMeeting("m", 40)};
    PendingVoiceSamples pending{f.defaults()};
    pending.mark("m", PendingVoiceSamples::Entry{.enroll = {{"person", 12}}});
    // The tool reports that it kept the meeting and exits with 3. The session still counts as
    // ended, but its audio was not deleted, so unlike after a deletion the owed samples must
    // survive.
    f.base.tool.put("session.out", R"({"sessionID":"m","result":"kept","reason":"its manifest cannot be read"})");
    f.base.tool.put("session.code", "3");
    cleanUpAfter(f, 7);
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(f.runUntil([&] { return f.side->audioCleanup()->endedSessions().contains("m"); }));
    EXPECT_TRUE(pending.entry("m").has_value());
    EXPECT_EQ(f.cleanupRuns().size(), 1u);
}

// ---- What holds it back ----

TEST(AppBackgroundJobsAudioCleanup, AReconciliationPreemptsItAndNothingIsCleanedUntilItEnds) {
    BackgroundJobsFixture f;
    *f.audioRows = {f.recordedMeeting("m", 40)};
    f.cleanupDeletes("m");
    f.base.tool.put("session.hold", "");
    cleanUpAfter(f, 7);
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(f.runUntil([&] { return f.cleanupRunning("m") && f.cleanupRuns().size() == 1; }));

    // `session.hold` is still in place, so the run cannot finish by itself: when it stops below,
    // the reconciliation has stopped it.
    f.side->meetingSummaryReconcileStarted();
    EXPECT_TRUE(f.side->audioCleanupWaiting());
    ASSERT_TRUE(f.runUntil([&] { return !f.cleanupRunning("m"); }));
    // Stopped, not done with: offered again once the reconciliation ends.
    EXPECT_FALSE(f.side->audioCleanup()->endedSessions().contains("m"));
    // A changed setting asks for the work again while the reconciliation is still going on. The
    // count stays at 1, so being asked again does not get round the wait.
    f.side->audioCleanupSettingChanged();
    ASSERT_TRUE(settled(f));
    EXPECT_EQ(f.cleanupRuns().size(), 1u);

    f.side->meetingSummaryReconcileEnded();
    EXPECT_FALSE(f.side->audioCleanupWaiting());
    // The hold was never dropped, so the second run can be caught while it is going. It is the
    // second command for the same meeting, which shows that the stopped one was started afresh.
    ASSERT_TRUE(f.runUntil([&] { return f.cleanupRunning("m") && f.cleanupRuns().size() == 2; }));
    f.base.tool.drop("session.hold");
    ASSERT_TRUE(f.runUntil([&] { return f.side->audioCleanup()->endedSessions().contains("m"); }));
}

TEST(AppBackgroundJobsAudioCleanup, AMeetingAFinalTranscriptOrAnEchoAnalysisWaitsForIsLeftAlone) {
    BackgroundJobsFixture f;
    f.side->setUpBackgroundJobs();
    EXPECT_TRUE(f.side->audioCleanupPending().empty());
    // The queues are handed over directly, so the result depends on neither a scan nor a pass.
    // Both kinds of queued transcript are included, one to run at once and one not, because either
    // still needs the audio.
    DeepTranscriptionQueue queue;
    queue.enqueue("queued", "/sessions/queued", testsupport::testEnv().wallNow(), false);
    queue.enqueue("run-now", "/sessions/run-now", testsupport::testEnv().wallNow(), true);
    f.side->deep()->setQueue(queue);
    f.side->echo()->setQueue({EchoCatchUpJobs::Candidate{.sessionID = "echo", .path = "/sessions/echo"}});
    EXPECT_EQ(f.side->audioCleanupPending(),
              (std::set<std::string>{"queued", "run-now", "echo"}));
}

TEST(AppBackgroundJobsAudioCleanup, AMeetingWhoseFinalTranscriptIsQueuedIsNotCleaned) {
    BackgroundJobsFixture f;
    *f.audioRows = {f.recordedMeeting("queued", 50), f.recordedMeeting("free", 40)};
    std::filesystem::create_directories(f.recordedMeeting("queued", 50).directory);
    DeepTranscriptionQueue queue;
    queue.enqueue("queued", f.recordedMeeting("queued", 50).directory.string(), testsupport::testEnv().wallNow(),
                  false);
    // Stored before the set-up, so the jobs find this queue in the defaults when they start.
    ASSERT_TRUE(queue.store(f.defaults()));
    // Final transcripts are on (they keep their queue) but cannot run
    // without their model.
    f.defaults().set(AppBackgroundJobs::deepEnabledKey, true);
    f.base.tool.put("session.code", "0");
    cleanUpAfter(f, 7);
    f.side->setUpBackgroundJobs();
    // "queued" is 50 days old and "free" 40, and the oldest is cleaned first. Once "free" is done,
    // "queued" has therefore been passed over, not just left for later.
    ASSERT_TRUE(f.runUntil([&] { return f.side->audioCleanup()->endedSessions().contains("free"); }));
    ASSERT_TRUE(settled(f));
    // A further pass, with "free" already done, still has to leave the queued meeting alone.
    f.side->coordinator()->schedule(false);
    ASSERT_TRUE(settled(f));
    EXPECT_EQ(f.cleanupRuns(), std::vector<std::string>{"session clean-audio " +
                                                        f.recordedMeeting("free", 0).directory.string() +
                                                        " --older-than 7 --json"});
    EXPECT_FALSE(f.side->audioCleanup()->endedSessions().contains("queued"));
    EXPECT_TRUE(f.side->deep()->queue().contains("queued"));
    // No transcription was ever started, so the entry in the queue is enough to protect the audio.
    EXPECT_TRUE(f.base.tool.calls("session deep-transcribe").empty());
}

}  // namespace AppBackgroundJobsAudioCleanupTests
}  // namespace auren
