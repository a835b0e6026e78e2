/*
 * Exercises the app's side of background jobs: its stored settings and requests, the starting and
 * stopping of summaries and final transcripts, and the holding back of a review while a job uses
 * the meeting. A test arranges the fixture, usually calls setUpBackgroundJobs, and then pumps the
 * main loop with runUntil until the awaited state or tool command appears. Jobs show up as
 * recorded command lines of the fixture's tool, and a hold entry keeps a command from finishing
 * until the test drops it or cancels the job. Prompts, opened reviews and stored defaults are read
 * back through the fixture.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AurenAppModel/BackgroundJobs/MeetingSummaryAppState.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "BackgroundJobs/BackgroundJobsFixture.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AppBackgroundJobsTests {

using apptests::BackgroundJobsFixture;
using Prompt = BackgroundJobsFixture::Prompt;
using Request = MeetingSummaryAppState::Request;
using Status = SessionSummarizeCommand::Status;

// Decodes the stored text directly instead of calling loadRequests, which may write new ids back,
// so looking at the queue does not change it.
std::vector<Request> storedRequests(const UserDefaults& defaults) {
    return MeetingSummarySchedule::decodeRequests(defaults.string(MeetingSummaryAppState::queueKey)).requests;
}

// The lock of another process's job on a meeting, held until it goes.
std::shared_ptr<DeepTranscriptionLock::Taken> holdJobLock(const std::filesystem::path& support,
                                                           const std::string& sessionID,
                                                           std::optional<std::string> kind) {
    DeepTranscriptionLock::Holder holder;
    holder.pid = 4242;
    holder.sessionID = sessionID;
    // The kind tells apart the jobs that share this one lock file. The cases further down use
    // "summary" and "echo", and no kind at all for a final transcript.
    holder.kind = std::move(kind);
    return DeepTranscriptionLock::take(holder, support / "deep-transcription.lock", std::chrono::nanoseconds(0),
                                       DeepTranscriptionLockCalls{.env = testsupport::testEnv()});
}

// ---- The stored preference and requests ----

TEST(MeetingSummaryAppState, SummariesAreOnUnlessTheStoredValueIsFalse) {
    BackgroundJobsFixture f;
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool enabled;
    };
    // Only a stored JSON false switches summaries off. The string "no" is not a Boolean, so it
    // counts like a value that was never written.
    const std::vector<Case> cases{
        {"never written", std::nullopt, true},
        {"false", false, false},
        {"true", true, true},
        {"not a Boolean", "no", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            f.defaults().set(MeetingSummaryAppState::enabledKey, *c.stored);
        } else {
            // One fixture serves all the cases, so the unwritten case removes the key instead of
            // relying on its place in the list.
            f.defaults().remove(MeetingSummaryAppState::enabledKey);
        }
        EXPECT_EQ(MeetingSummaryAppState::enabled(f.defaults()), c.enabled);
    }
}

TEST(MeetingSummaryAppState, ARequestStoredWithoutAnIdGetsOneAndTheQueueIsWrittenBack) {
    BackgroundJobsFixture f;
    // The first entry has an id and must keep it; the second has none and must be given one.
    f.defaults().set(MeetingSummaryAppState::queueKey,
                     R"([{"id":"first-id","sessionID":"a"},{"sessionID":"b"}])");
    const std::vector<Request> loaded = MeetingSummaryAppState::loadRequests(f.defaults());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], (Request{"a", "first-id"}));
    EXPECT_EQ(loaded[1].sessionID, "b");
    EXPECT_FALSE(loaded[1].id.empty());
    // Written back at once, compactly, with the new id, and read the same.
    EXPECT_EQ(storedRequests(f.defaults()), loaded);
    const std::string stored = *f.defaults().string(MeetingSummaryAppState::queueKey);
    EXPECT_EQ(stored.find(' '), std::string::npos);
    // The second load has to return the id made by the first. An id made afresh at each load could
    // not be used to find the request again.
    EXPECT_EQ(MeetingSummaryAppState::loadRequests(f.defaults()), loaded);
}

TEST(MeetingSummaryAppState, AMissingOrUnreadableQueueLoadsEmptyAndIsLeftAsItWas) {
    BackgroundJobsFixture f;
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
    };
    // The values fail at different stages: nothing stored, text that does not parse, JSON that
    // parses but is an object, and a stored number where text is expected.
    for (const Case& c : std::vector<Case>{{"missing", std::nullopt}, {"not JSON", "[{"}, {"not a list", "{}"},
                                           {"not a string", 12}}) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            f.defaults().set(MeetingSummaryAppState::queueKey, *c.stored);
        } else {
            f.defaults().remove(MeetingSummaryAppState::queueKey);
        }
        EXPECT_TRUE(MeetingSummaryAppState::loadRequests(f.defaults()).empty());
        // Compares the raw value, so a load that replaced unreadable text with an empty list would
        // fail here. For the missing case both sides are empty optionals, which shows that the key
        // was not created either.
        EXPECT_EQ(f.defaults().value(MeetingSummaryAppState::queueKey), c.stored);
    }
}

// ---- Settings and the pane's requests ----

TEST(AppBackgroundJobs, TogglingSummariesWritesTheNegationAndTurningThemOnTriesMeetingsAgain) {
    BackgroundJobsFixture f;
    f.side->setUpBackgroundJobs();
    // Marks meeting "a" as already tried, so that the two toggles can be told apart by whether
    // they forget it.
    f.side->summaries()->jobs->setAttempted({{"a", "key"}});
    // Nothing is stored yet and that counts as on, so the first toggle has to write false.
    f.side->toggleMeetingSummaries();
    EXPECT_EQ(f.defaults().value(MeetingSummaryAppState::enabledKey), nlohmann::json(false));
    EXPECT_FALSE(f.side->meetingSummaryConditions().enabled);
    // Switching off keeps the record of tried meetings; it is emptied only by the switch back on
    // below.
    EXPECT_EQ(f.side->summaries()->jobs->attempted().size(), 1u);
    f.side->toggleMeetingSummaries();
    EXPECT_EQ(f.defaults().value(MeetingSummaryAppState::enabledKey), nlohmann::json(true));
    EXPECT_TRUE(f.side->meetingSummaryConditions().enabled);
    EXPECT_TRUE(f.side->summaries()->jobs->attempted().empty());
}

TEST(AppBackgroundJobs, SummarizingAgainLeavesOneRequestOfTheMeetingAtTheEndWithANewId) {
    BackgroundJobsFixture f;
    f.defaults().set(MeetingSummaryAppState::queueKey,
                     R"([{"id":"1","sessionID":"m"},{"id":"2","sessionID":"other"},{"id":"3","sessionID":"m"}])");
    f.base.tool.put("session.hold", "");
    f.side->setUpBackgroundJobs();
    // The queue goes from 1:m, 2:other, 3:m to 2:other followed by m with a new id. Both older
    // entries of the meeting go, not just the first one found, and the other meeting's request
    // keeps its id and moves to the front.
    f.side->summarizeMeetingAgain(f.session("m"));
    const std::vector<Request> requests = f.side->summaries()->jobs->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Request{"other", "2"}));
    EXPECT_EQ(requests[1].sessionID, "m");
    EXPECT_NE(requests[1].id, "1");
    EXPECT_NE(requests[1].id, "3");
    // The stored queue must match the one in memory right after the call, without the main loop
    // being pumped.
    EXPECT_EQ(storedRequests(f.defaults()), requests);
    EXPECT_TRUE(f.side->summaryRequested("m"));
    EXPECT_FALSE(f.side->summaryRequested("gone"));
}

TEST(AppBackgroundJobs, ARequestedSummaryRunsWithItsIdAndCancellingItStopsTheJob) {
    BackgroundJobsFixture f;
    *f.meetings = {"m"};
    f.base.tool.put("session.hold", "");
    f.side->setUpBackgroundJobs();
    // This run is the automatic one, since no request has been made yet. Both signs are awaited
    // because the running state and the tool's record of the command need not appear at the same
    // moment.
    ASSERT_TRUE(f.runUntil([&] { return f.summaryRunning("m") && f.summaryRuns().size() == 1; }));
    f.side->summarizeMeetingAgain(f.session("m"));
    // Cancelling has two effects at different times: the request is gone when the call returns,
    // while the job ends later on the main loop. That is why the first is checked directly and the
    // second is awaited.
    f.side->cancelSummary("m");
    EXPECT_FALSE(f.side->summaryRequested("m"));
    ASSERT_TRUE(f.runUntil([&] { return !f.summaryRunning("m"); }));
    // Still one run, so neither the withdrawn request nor the meeting's place in the list has
    // started a second one.
    EXPECT_EQ(f.summaryRuns().size(), 1u);
    // The end of maintenance must be reported exactly once, and the meeting's use given up, or the
    // meeting would stay marked as busy.
    EXPECT_EQ(f.state().maintenanceEnded["m"], 1);
    EXPECT_FALSE(f.state().controller->uses().use("m").has_value());
    EXPECT_TRUE(storedRequests(f.defaults()).empty());
}

TEST(AppBackgroundJobs, AFailedRequestedSummaryIsToldWithTheToolsMessage) {
    BackgroundJobsFixture f;
    *f.meetings = {"m"};
    f.summaryAnswers(Status::failed, "The local model stopped early.");
    f.side->setUpBackgroundJobs();
    // The request is made before the main loop is pumped, so the first recorded run already
    // answers it, as the check for --answers-request below confirms.
    f.side->summarizeMeetingAgain(f.session("m"));
    ASSERT_TRUE(f.runUntil([&] { return !f.alerts->empty(); }));
    EXPECT_EQ(f.alerts->front(), (Prompt{"The meeting was not summarized.", "The local model stopped early."}));
    EXPECT_NE(f.summaryRuns().front().find("--answers-request"), std::string::npos);
    // A request whose run failed is taken off the queue, so it is not tried over and over.
    EXPECT_TRUE(f.side->summaries()->jobs->requests().empty());
}

TEST(AppBackgroundJobs, TheUnavailableReasonIsTheLocalModelsBeforeThePeopleStores) {
    struct Case {
        const char* name;
        std::optional<std::string> model;
        std::optional<std::string> people;
        std::optional<std::string> reason;
    };
    // When both problems exist only the model's text is given; the two are not joined.
    const std::vector<Case> cases{
        {"both", "The local model is not installed.", "the people store: damaged",
         "The local model is not installed."},
        {"the model alone", "The local model is not installed.", std::nullopt, "The local model is not installed."},
        {"the people store alone", std::nullopt, "the people store: damaged", "the people store: damaged"},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundJobsFixture f;
        *f.modelReason = c.model;
        *f.peopleProblem = c.people;
        f.side->setUpBackgroundJobs();
        // The people store is read by the scan that follows the set-up.
        ASSERT_TRUE(f.runUntil([&] { return !c.people || f.side->summaries()->jobs->peopleStoreProblem(); }));
        EXPECT_EQ(f.side->summaryUnavailableReason(), c.reason);
        // Depends on the model alone. In the case with only a damaged people store there is a
        // reason to show, yet the model still counts as available.
        EXPECT_EQ(f.side->meetingSummaryConditions().modelAvailable, !c.model.has_value());
    }
}

// ---- Opening a review while a summary is written ----

TEST(AppBackgroundJobs, CancellingFromTheWaitStopsTheSummaryAndTheReviewOpensWhenItLetsGo) {
    BackgroundJobsFixture f;
    *f.meetings = {"m"};
    f.base.tool.put("session.hold", "");
    f.side->summarizeMeetingAgain(f.session("m"));  // nothing before the set-up
    f.side->setUpBackgroundJobs();
    f.side->summarizeMeetingAgain(f.session("m"));
    ASSERT_TRUE(f.runUntil([&] { return f.summaryRunning("m"); }));

    // True tells the caller not to open the review itself. The review is remembered and opened
    // later through the fixture's opened list.
    EXPECT_TRUE(f.side->reviewWaitsForSummary(f.request("m")));
    ASSERT_EQ(*f.waits, (std::vector<Prompt>{{"Summary in progress",
                                              "\u201cWeekly sync\u201d is being summarized. Review opens when it "
                                              "finishes."}}));
    EXPECT_TRUE(f.opened->empty());
    (*f.waitAnswer)(true);
    // Answering true withdraws the request at once, but the review must wait until the job has
    // really let go of the meeting, hence the pumping below.
    EXPECT_FALSE(f.side->summaryRequested("m"));
    ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
    EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
    EXPECT_FALSE(f.summaryRunning("m"));
    // The remembered review is cleared once used, so a later run of the same meeting does not open
    // it again.
    EXPECT_TRUE(f.side->summaries()->reviewAfterRun.empty());
    // A summary stopped by the user is not reported as a failure.
    EXPECT_TRUE(f.alerts->empty());
}

TEST(AppBackgroundJobs, PressingOkOpensTheReviewWhenTheSummaryIsWritten) {
    BackgroundJobsFixture f;
    *f.meetings = {"m"};
    f.summaryAnswers(Status::written);
    f.base.tool.put("session.hold", "");
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(f.runUntil([&] { return f.summaryRunning("m"); }));
    EXPECT_TRUE(f.side->reviewWaitsForSummary(f.request("m")));
    (*f.waitAnswer)(false);
    // Gives any work caused by the answer a chance to run, which shows that answering false
    // neither stops the summary nor opens the review early.
    f.base.harness.main->runUntilIdle();
    EXPECT_TRUE(f.summaryRunning("m"));
    EXPECT_TRUE(f.opened->empty());
    // Lets the held command finish with the written status arranged above.
    f.base.tool.drop("session.hold");
    ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
    EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
    EXPECT_EQ(f.state().maintenanceEnded["m"], 1);
}

TEST(AppBackgroundJobs, ASummaryOfAnotherProcessIsToldAndNeverOpensTheReviewItself) {
    struct Case {
        const char* name;
        std::string lockedSession;
        std::optional<std::string> kind;
        bool waits;
    };
    // Both the meeting and the kind must match for the review to be held back: "other" with
    // "summary" fails on the meeting, and "m" with "echo" fails on the kind.
    const std::vector<Case> cases{
        {"a summary of this meeting", "m", "summary", true},
        {"a summary of another meeting", "other", "summary", false},
        {"a final transcript of this meeting", "m", std::nullopt, false},
        {"an echo analysis of this meeting", "m", "echo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundJobsFixture f;
        f.side->setUpBackgroundJobs();
        // Declared after the fixture, so the lock is given up before the fixture and its folder go
        // at the end of each case.
        const auto lock = holdJobLock(f.base.folder.path() / "support", c.lockedSession, c.kind);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(f.side->reviewWaitsForSummary(f.request("m")), c.waits);
        // The prompt whose answer can cancel the summary is not used here; for a job of another
        // process there is just an alert.
        EXPECT_TRUE(f.waits->empty());
        if (c.waits) {
            EXPECT_EQ(*f.alerts, (std::vector<Prompt>{{"Summary in progress",
                                                       "\u201cWeekly sync\u201d is being summarized by another Murmel "
                                                       "process. Open Review when it finishes."}}));
        } else {
            EXPECT_TRUE(f.alerts->empty());
        }
        // Pumps the loop so that a review opened late would be caught too. The empty
        // reviewAfterRun below shows that none is left waiting either.
        f.base.harness.main->runUntilIdle();
        EXPECT_TRUE(f.opened->empty());
        EXPECT_TRUE(f.side->summaries()->reviewAfterRun.empty());
    }
}

TEST(AppBackgroundJobs, WithoutAnyJobTheReviewOpensAtOnce) {
    BackgroundJobsFixture f;
    // Asked before the set-up as well, when both questions must still be answered with false and
    // without a prompt.
    EXPECT_FALSE(f.side->reviewWaitsForSummary(f.request("m")));
    EXPECT_FALSE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
    f.side->setUpBackgroundJobs();
    EXPECT_FALSE(f.side->reviewWaitsForSummary(f.request("m")));
    EXPECT_FALSE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
    EXPECT_TRUE(f.alerts->empty());
    EXPECT_TRUE(f.waits->empty());
}

// ---- The launch's reconciliation ----

TEST(AppBackgroundJobs, AReconciliationPreemptsASummaryAndNoneStartsUntilItEnds) {
    BackgroundJobsFixture f;
    *f.meetings = {"a"};
    f.base.tool.put("session.hold", "");
    f.side->setUpBackgroundJobs();
    EXPECT_TRUE(f.side->summaries()->jobs->launchReady());
    ASSERT_TRUE(f.runUntil([&] { return f.summaryRunning("a") && f.summaryRuns().size() == 1; }));

    // Stops the summary already running as well as blocking new ones; the hold is still in place,
    // so the run could not have ended by finishing.
    f.side->meetingSummaryReconcileStarted();
    ASSERT_TRUE(f.runUntil([&] { return !f.summaryRunning("a"); }));
    *f.meetings = {"a", "b"};
    // Asks for a start directly, with "b" newly listed as a candidate. Otherwise an idle
    // coordinator could merely mean that there was nothing to do.
    f.side->coordinator()->schedule(false);
    f.base.harness.main->runUntilIdle();
    EXPECT_FALSE(f.side->summaries()->jobs->scanning());
    EXPECT_FALSE(f.side->coordinator()->isRunning());
    EXPECT_EQ(f.summaryRuns().size(), 1u);

    // Nested: only the last end lets summaries start.
    f.side->meetingSummaryReconcileStarted();
    // The count goes from 1 to 2 with the nested start and back to 1 here, so summaries are still
    // blocked.
    f.side->meetingSummaryReconcileEnded();
    f.base.harness.main->runUntilIdle();
    EXPECT_EQ(f.side->summaries()->jobs->reconciling(), 1);
    EXPECT_EQ(f.summaryRuns().size(), 1u);
    f.side->meetingSummaryReconcileEnded();
    // "a" waits after its preemption; "b" is summarised.
    ASSERT_TRUE(f.runUntil([&] { return f.summaryRunning("b") && f.summaryRuns().size() == 2; }));
    // The slash and the trailing space make this match a path ending in the meeting's name, not
    // just any letter b in the command line.
    EXPECT_NE(f.summaryRuns().back().find("/b "), std::string::npos);
    // One end more than there were starts. The count must stop at 0: at -1, the next start would
    // bring it only to 0 and block nothing.
    f.side->meetingSummaryReconcileEnded();
    EXPECT_EQ(f.side->summaries()->jobs->reconciling(), 0);
}

// ---- The power source and final transcripts ----

TEST(AppBackgroundJobs, ThePowerSourceDecidesTheBatteryConditionOfSummaries) {
    BackgroundJobsFixture f;
    f.side->setUpBackgroundJobs();
    struct Case {
        PowerSource::Kind power;
        bool onBattery;
    };
    // An unknown source counts as not on battery, so a machine whose power cannot be read still
    // gets its summaries. The set-up is done once, which means the source is read anew when the
    // conditions are asked for.
    for (const Case& c : std::vector<Case>{{PowerSource::Kind::battery, true},
                                           {PowerSource::Kind::ac, false},
                                           {PowerSource::Kind::unknown, false}}) {
        SCOPED_TRACE(std::string(PowerSource::name(c.power)));
        *f.power = c.power;
        EXPECT_EQ(f.side->meetingSummaryConditions().onBattery, c.onBattery);
    }
}

TEST(AppBackgroundJobs, OnBatteryAnAutomaticFinalTranscriptWaitsAndRunNowStillRuns) {
    BackgroundJobsFixture f;
    const SessionSummary meeting = f.session("m");
    ASSERT_TRUE(f.queueFinalTranscript(meeting));
    *f.power = PowerSource::Kind::battery;
    f.base.tool.put("session.hold", "");
    f.side->setUpBackgroundJobs();
    // Waits for the scans to end before checking that nothing was started, because the transcript
    // would be just as absent while they were still going on.
    ASSERT_TRUE(f.runUntil([&] { return f.side->echo()->scanned() && !f.side->summaries()->jobs->scanning(); }));
    f.base.harness.main->runUntilIdle();
    EXPECT_TRUE(f.base.tool.calls("session deep-transcribe").empty());
    EXPECT_FALSE(f.side->coordinator()->isRunning());
    // A meeting waiting for its final transcript is not summarised first.
    EXPECT_EQ(f.side->meetingSummaryConditions().finalTranscriptQueued, std::set<std::string>{"m"});

    f.side->runDeepTranscriptionNow(meeting);
    ASSERT_TRUE(f.runUntil([&] { return f.side->coordinator()->runningSession(*f.side->deep()) == "m"; }));
    ASSERT_TRUE(f.runUntil([&] { return !f.base.tool.calls("session deep-transcribe").empty(); }));
    // The flag marks a run asked for by the user, which is what lets it pass the battery
    // condition.
    EXPECT_NE(f.base.tool.calls("session deep-transcribe").front().find("--force"), std::string::npos);

    // A review of the meeting waits for the pass and opens when it ends.
    EXPECT_TRUE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
    ASSERT_EQ(f.alerts->size(), 1u);
    EXPECT_EQ(f.alerts->front().message, "Final transcript in progress");
    // The meeting leaves the queue during the call, but the review opens only after the pass has
    // stopped, so that part is awaited.
    f.side->cancelDeepTranscription("m");
    EXPECT_FALSE(f.side->deep()->queue().contains("m"));
    ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
    EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
}

TEST(AppBackgroundJobs, RunNowWithoutTheModelIsToldAndSwitchingOnInstallsItFirst) {
    BackgroundJobsFixture f;
    // This hold keeps the setup command going, so the state in the middle of a download can be
    // looked at.
    f.base.tool.put("hold", "");
    f.side->setUpBackgroundJobs();
    f.side->runDeepTranscriptionNow(f.session("m"));
    EXPECT_EQ(*f.alerts, (std::vector<Prompt>{{"The deep transcription model is not installed.", ""}}));
    // A refused request must not stay behind in the queue, or it would run unasked once the model
    // arrived.
    EXPECT_FALSE(f.side->deep()->queue().contains("m"));

    // Without the model the switch starts the download and leaves the setting alone: the state
    // stays off and no preference is written, as the checks below show.
    f.side->toggleDeepTranscription();
    EXPECT_EQ(f.side->deepTranscriptionSetupState().detail, std::optional<std::string>("Starting the download\u2026"));
    EXPECT_EQ(f.side->deepTranscriptionSetupState().model, std::optional<std::string>("downloading"));
    EXPECT_FALSE(f.side->deepTranscriptionSetupState().enabled);
    EXPECT_FALSE(f.defaults().value(AppBackgroundJobs::deepEnabledKey).has_value());
    ASSERT_TRUE(f.runUntil([&] { return !f.base.tool.calls("setup").empty(); }));
    EXPECT_EQ(f.base.tool.calls("setup"), std::vector<std::string>{"setup --whisper"});
    // A second ask while it downloads starts nothing more.
    f.side->installDeepTranscriptionModel();
    f.base.tool.drop("hold");
    // The detail text is present only while the download is under way, so its absence marks the
    // end.
    ASSERT_TRUE(f.runUntil([&] { return !f.side->deepTranscriptionSetupState().detail; }));
    EXPECT_EQ(f.base.tool.calls("setup").size(), 1u);

    // With the model there, the switch flips the flag.
    f.state().deepTranscriptionModel = "installed";
    // The same call as before now changes the setting, since the model is reported as installed.
    // Switching on also stores a value under deepEnabledSinceKey.
    f.side->toggleDeepTranscription();
    EXPECT_TRUE(f.side->deepTranscriptionSetupState().enabled);
    EXPECT_TRUE(f.defaults().value(AppBackgroundJobs::deepEnabledSinceKey).has_value());
    f.side->toggleDeepTranscription();
    EXPECT_FALSE(f.side->deepTranscriptionSetupState().enabled);
}

TEST(AppBackgroundJobs, RunNowForAMeetingThatIsNotFinishedIsTold) {
    BackgroundJobsFixture f;
    // Reported as installed so that the refusal cannot be the one about a missing model.
    f.state().deepTranscriptionModel = "installed";
    f.side->setUpBackgroundJobs();
    SessionSummary recording = f.session("m");
    recording.state = SessionState::recording;
    f.side->runDeepTranscriptionNow(recording);
    EXPECT_EQ(*f.alerts, (std::vector<Prompt>{{"The meeting is not finished yet.", ""}}));
    EXPECT_FALSE(f.side->deep()->queue().contains("m"));
}

// ---- A job's release ----

TEST(AppBackgroundJobs, AReleaseWithAHoldGivesTheReviewBackAndWithoutOneEndsTheUse) {
    BackgroundJobsFixture f;
    f.side->setUpBackgroundJobs();
    const BackgroundJobCoordinator::Kind kind = f.side->deep();
    // No job runs in this test. The uses are begun by hand and the release is called directly, so
    // the two ways of ending can be compared on two meetings.
    ASSERT_TRUE(f.state().controller->uses().beginUsing("held", "Final transcript"));
    ASSERT_TRUE(f.state().controller->uses().beginUsing("plain", "Final transcript"));

    // With a hold, the meeting goes to the finished list and no end of maintenance is recorded for
    // it.
    f.side->backgroundJobReleased(kind, "held", ReviewMaintenance::Hold(ReviewMaintenance::Command::echoAnalysis));
    EXPECT_EQ(*f.finished, std::vector<std::string>{"held"});
    // Uses count because the index operator would add an entry for the meeting just by looking.
    EXPECT_EQ(f.state().maintenanceEnded.count("held"), 0u);

    // Without a hold, the finished list stays as it was; the use is given up instead and one end
    // of maintenance is recorded.
    f.side->backgroundJobReleased(kind, "plain", std::nullopt);
    EXPECT_EQ(*f.finished, std::vector<std::string>{"held"});
    EXPECT_FALSE(f.state().controller->uses().use("plain").has_value());
    EXPECT_EQ(f.state().maintenanceEnded["plain"], 1);
}

}  // namespace AppBackgroundJobsTests
}  // namespace auren
