#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "BackgroundJobs/BackgroundJobsFixture.hpp"
#include "Support/TestEnv.hpp"

// What sets the background jobs going again by themselves: a review asked
// for while an ended meeting's final transcript is decided on waits for
// that decision, and for the echo catch-up that goes before its pass; a
// delay's end, a review that closes and a meeting no longer in use each let
// a waiting pass start; and a meeting another process makes in the
// sessions folder is queued once it is finished.

namespace auren {
namespace AppBackgroundJobsWakeTests {

using apptests::BackgroundJobsFixture;
using Candidate = DeepTranscriptionSchedule::Candidate;

// A finished meeting made a minute ago, its folder there.
Candidate finishedMeeting(const BackgroundJobsFixture& f, const std::string& sessionID) {
    const std::filesystem::path folder = f.base.folder.path() / "Sessions" / sessionID;
    std::filesystem::create_directories(folder);
    return Candidate{.sessionID = sessionID,
                     .path = folder.string(),
                     .createdAt = testsupport::testEnv().wallNow() - std::chrono::minutes(1),
                     .finished = true,
                     .transcribable = true};
}

std::size_t passes(const BackgroundJobsFixture& f) { return f.base.tool.calls("session deep-transcribe").size(); }

bool passRunning(const BackgroundJobsFixture& f, const std::string& sessionID) {
    return f.side->coordinator()->runningSession(*f.side->deep()) == sessionID;
}

// The side set up and idle after the launch's pass.
void setUp(BackgroundJobsFixture& f) {
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(f.runUntil([&] {
        return !f.side->deepReconciling() && f.side->echo()->scanned() && !f.side->summaries()->jobs->scanning() &&
               !f.side->arrivals()->looking();
    }));
    f.base.harness.main->runUntilIdle();
}

// The one-meeting view asks for the review of the meeting that was just
// saved before its final transcript was decided on: the review does not
// open over it (the pass would then wait for the review to close), but
// waits, without a word, for the decision, and then for the pass that
// started.
TEST(AppBackgroundJobsWake, AReviewAskedForWhileTheEndedMeetingIsDecidedOnWaitsForTheDecisionAndItsPass) {
    struct Case {
        const char* name;
        PowerSource::Kind power = PowerSource::Kind::unknown;
        bool transcribable = true;
        // The pass starts at once (the review opens when it ends), or the
        // review opens once the meeting was decided on.
        bool passStarts = false;
    };
    for (const Case& c : std::vector<Case>{{.name = "queued and started", .passStarts = true},
                                           {.name = "queued, waiting for power", .power = PowerSource::Kind::battery},
                                           {.name = "not queued", .transcribable = false}}) {
        SCOPED_TRACE(c.name);
        BackgroundJobsFixture f;
        f.finalTranscriptsOn();
        *f.power = c.power;
        f.base.tool.put("session.hold", "");
        setUp(f);
        Candidate meeting = finishedMeeting(f, "m");
        meeting.transcribable = c.transcribable;
        *f.deepRows = {meeting};

        f.side->meetingEnded("m");
        EXPECT_TRUE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
        EXPECT_TRUE(f.alerts->empty());
        if (c.passStarts) {
            ASSERT_TRUE(f.runUntil([&] { return passRunning(f, "m") && passes(f) == 1; }));
            f.base.harness.main->runUntilIdle();
            EXPECT_TRUE(f.opened->empty()) << "the review opened while the final transcript was made";
            f.base.tool.drop("session.hold");
        }
        ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
        EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
        EXPECT_EQ(passes(f), c.passStarts ? 1U : 0U);
        EXPECT_EQ(f.side->deep()->queue().contains("m"), c.transcribable && !c.passStarts);
        EXPECT_TRUE(f.alerts->empty());
    }
}

// The echo catch-up goes before an automatic final transcript: its scan at
// the launch, and the older meetings it finds. A meeting that ends
// meanwhile waits for it, and so does its review, as for a pass that
// started: opened over the meeting, the review would keep the pass waiting
// until it closed.
TEST(AppBackgroundJobsWake, AReviewWaitsWithTheEndedMeetingsPassWhileTheEchoCatchUpGoesFirst) {
    for (const bool scanning : {true, false}) {
        SCOPED_TRACE(scanning ? "the launch's scan still runs" : "an older meeting's echo is analysed first");
        BackgroundJobsFixture f;
        f.finalTranscriptsOn();
        f.base.tool.put("session-deep-transcribe.hold", "");
        *f.echoHeld = scanning;
        if (!scanning) {
            std::filesystem::create_directories(f.base.folder.path() / "Sessions" / "old");
            *f.echoRows = {{.sessionID = "old",
                            .path = (f.base.folder.path() / "Sessions" / "old").string(),
                            .createdAt = testsupport::testEnv().wallNow() - std::chrono::hours(24)}};
            *f.echoNeeded = {"old"};
            f.base.tool.put("session-echo-analyze.hold", "");
        }
        f.side->setUpBackgroundJobs();
        const auto echoRunning = [&] { return f.side->coordinator()->runningSession(*f.side->echo()).has_value(); };
        ASSERT_TRUE(f.runUntil([&] {
            return !f.side->deepReconciling() && !f.side->summaries()->jobs->scanning() &&
                   !f.side->arrivals()->looking() && (scanning || echoRunning());
        }));
        f.base.harness.main->runUntilIdle();
        *f.deepRows = {finishedMeeting(f, "m")};

        f.side->meetingEnded("m");
        EXPECT_TRUE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
        ASSERT_TRUE(f.runUntil([&] { return f.side->deep()->queue().contains("m"); }));
        f.base.harness.main->runUntilIdle();
        EXPECT_EQ(passes(f), 0U);
        EXPECT_TRUE(f.opened->empty()) << "the review opened over a meeting whose final transcript waited";

        if (scanning) {
            f.echoGate->open();
        } else {
            f.base.tool.drop("session-echo-analyze.hold");
        }
        ASSERT_TRUE(f.runUntil([&] { return passRunning(f, "m"); })) << "the final transcript never started";
        f.base.harness.main->runUntilIdle();
        EXPECT_TRUE(f.opened->empty()) << "the review opened while the final transcript was made";
        EXPECT_EQ(f.base.tool.calls("session echo-analyze").size(), scanning ? 0U : 1U);

        f.base.tool.drop("session-deep-transcribe.hold");
        ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
        EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
        EXPECT_EQ(passes(f), 1U);
        EXPECT_TRUE(f.alerts->empty());
    }
}

// Asked for once the meeting is queued, while the echo catch-up's scan at
// the launch still runs, the review is told to wait as for a pass that runs,
// and opens once, when that pass ends.
TEST(AppBackgroundJobsWake, AReviewAskedForWhileTheEchoScanHoldsThePassBackIsToldAndOpensWhenThePassEnds) {
    BackgroundJobsFixture f;
    f.finalTranscriptsOn();
    *f.echoHeld = true;
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(f.runUntil([&] { return !f.side->deepReconciling() && !f.side->summaries()->jobs->scanning(); }));
    *f.deepRows = {finishedMeeting(f, "m")};
    f.side->meetingEnded("m");
    ASSERT_TRUE(f.runUntil([&] { return f.side->deep()->queue().contains("m"); }));
    f.base.harness.main->runUntilIdle();

    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_TRUE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
    }
    ASSERT_EQ(f.alerts->size(), 2U);
    EXPECT_EQ(f.alerts->back().message, AppBackgroundJobs::deepWaitText);
    f.base.harness.main->runUntilIdle();
    EXPECT_TRUE(f.opened->empty());

    f.echoGate->open();
    ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
    f.base.harness.main->runUntilIdle();
    EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
    EXPECT_EQ(passes(f), 1U);
}

// A pass refused because another process held the meeting, or the machine's
// job lock, is tried again once its delay is over, without waiting for the
// hourly pass.
TEST(AppBackgroundJobsWake, APassRefusedForAnotherProcessIsTriedAgainOnceItsDelayIsOver) {
    for (const std::string& refusal : {std::string("Error: Another Murmel process is processing this session.\n"),
                                      std::string("Error: ") + DeepTranscriptionLock::busyMessage + "\n"}) {
        SCOPED_TRACE(refusal);
        BackgroundJobsFixture f;
        const Date start = testsupport::testEnv().wallNow();
        *f.wallClock = start;
        ASSERT_TRUE(f.queueFinalTranscript(f.session("m")));
        f.base.tool.put("session.err", refusal);
        f.base.tool.put("session.code", "1");
        f.side->setUpBackgroundJobs();
        ASSERT_TRUE(f.runUntil([&] { return passes(f) == 1 && !f.side->coordinator()->isRunning(); }));
        f.base.harness.main->runUntilIdle();
        EXPECT_TRUE(f.side->deep()->queue().contains("m"));
        ASSERT_EQ(f.side->coordinator()->nextRetry(), std::optional<Date>(start + std::chrono::seconds(60)));

        f.base.tool.drop("session.err");
        f.base.tool.put("session.code", "0");
        *f.wallClock = start + std::chrono::seconds(60);
        f.base.harness.timer->advance(std::chrono::seconds(60));
        ASSERT_TRUE(f.runUntil([&] { return passes(f) == 2 && !f.side->deep()->queue().contains("m"); }))
            << "the meeting was not tried again when its delay was over";
    }
}

// A queued meeting under review, or in use by another operation, waits;
// once the review closes or the operation lets it go, its pass starts.
TEST(AppBackgroundJobsWake, AMeetingLetGoByAReviewOrAnotherOperationGetsItsPassAtOnce) {
    struct Case {
        const char* name;
        bool review;
    };
    for (const Case& c : std::vector<Case>{{"review", true}, {"operation", false}}) {
        SCOPED_TRACE(c.name);
        BackgroundJobsFixture f;
        ASSERT_TRUE(f.queueFinalTranscript(f.session("m")));
        const auto underReview = std::make_shared<std::set<std::string>>();
        AppReviewsParts reviews{.main = f.base.harness.main, .defaults = f.defaults()};
        f.side->bindReviews(reviews);
        f.side->linkReviews(AppBackgroundJobReviews{
            .openReview = [opened = f.opened](const AppReviewRequest& request) { opened->push_back(request); },
            .sessionsUnderReview = [underReview] { return *underReview; },
        });
        if (c.review) {
            underReview->insert("m");
        } else {
            ASSERT_TRUE(f.state().controller->uses().beginUsing("m", "Renaming\u2026"));
        }
        setUp(f);
        EXPECT_EQ(passes(f), 0U);
        EXPECT_FALSE(f.side->coordinator()->isRunning());

        if (c.review) {
            underReview->clear();
            ASSERT_TRUE(static_cast<bool>(reviews.refreshList));
            reviews.refreshList();
        } else {
            f.state().controller->uses().endUsing("m");
        }
        ASSERT_TRUE(f.runUntil([&] { return passes(f) == 1; })) << "the meeting waited after it was let go";
    }
}

// A meeting row of the sessions folder.
SessionSummary folderRow(const BackgroundJobsFixture& f, const std::string& sessionID, SessionState state,
                         std::chrono::minutes age) {
    SessionSummary row = f.session(sessionID);
    row.state = state;
    row.createdAt = testsupport::testEnv().wallNow() - age;
    return row;
}

// A meeting imported or recorded by the tool while the app runs is queued
// once it is finished, as one recorded in the app is when it ends: the
// folder's change lists it, and a meeting still in progress is read again
// until it ends. The meetings there before are left to the launch's pass.
TEST(AppBackgroundJobsWake, AMeetingAnotherProcessMakesIsQueuedOnceItIsFinished) {
    BackgroundJobsFixture f;
    f.finalTranscriptsOn();
    // The queue stays as it was made.
    *f.power = PowerSource::Kind::battery;
    std::map<std::filesystem::path, std::function<void()>> watched;
    *f.watch = [&watched](const std::filesystem::path& folder, std::function<void()> onChange) {
        watched[folder] = std::move(onChange);
        return std::make_shared<int>(0);
    };
    // Made before the app started: one finished, one the tool still records.
    *f.folderRows = {folderRow(f, "before", SessionState::complete, std::chrono::minutes(90)),
                     folderRow(f, "recording", SessionState::recording, std::chrono::minutes(30))};
    setUp(f);
    const std::filesystem::path root = f.base.folder.path() / "Sessions";
    ASSERT_TRUE(watched.contains(root));
    const auto queued = [&] {
        std::set<std::string> ids;
        for (const auto& item : f.side->deep()->queue().items) ids.insert(item.sessionID);
        return ids;
    };
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(f.side->arrivals()->decisions().inProgress(), std::set<std::string>{"recording"});
    *f.deepRows = {finishedMeeting(f, "before"), finishedMeeting(f, "imported"), finishedMeeting(f, "recording"),
                   finishedMeeting(f, "copied")};

    MeetingsPane* const pane = f.showPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(f.runUntil([&] { return !pane->loading(); }));
    const int reads = pane->readsStarted();

    // The tool imports a meeting, another one stops unfinished, and a
    // finished one is copied in: the list reads again, and the finished one
    // is queued.
    f.folderRows->push_back(folderRow(f, "imported", SessionState::processing, std::chrono::minutes(0)));
    f.folderRows->push_back(folderRow(f, "interrupted", SessionState::interrupted, std::chrono::minutes(0)));
    f.folderRows->push_back(folderRow(f, "copied", SessionState::complete, std::chrono::minutes(0)));
    watched.at(root)();
    ASSERT_TRUE(f.runUntil([&] { return queued().contains("copied") && pane->readsStarted() > reads; }));
    EXPECT_EQ(queued(), std::set<std::string>{"copied"});
    EXPECT_EQ(f.side->arrivals()->decisions().inProgress(), (std::set<std::string>{"imported", "recording"}));

    // Both end: the folder's own listing sees no change, they are read again.
    for (SessionSummary& row : *f.folderRows) {
        if (row.id == "imported" || row.id == "recording") row.state = SessionState::complete;
    }
    f.base.harness.timer->advance(AppMeetingArrivals::readAgainEvery);
    ASSERT_TRUE(f.runUntil([&] { return queued().size() == 3; }));
    EXPECT_EQ(queued(), (std::set<std::string>{"copied", "imported", "recording"}));
    EXPECT_TRUE(f.side->arrivals()->decisions().inProgress().empty());
}

}  // namespace AppBackgroundJobsWakeTests
}  // namespace auren
