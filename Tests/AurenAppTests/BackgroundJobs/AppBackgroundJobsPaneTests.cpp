/*
 * Tests the background jobs where they meet the user interface. The first test drives the real
 * prompt shown while a summary runs. The pane tests call the actions the meetings list is given,
 * then follow a job's start and release back into the list's work state and its count of reads.
 * The last two check the hooks for settings and launch, and the callbacks through which a review
 * asks whether it must wait. Tests that show widgets call `testApplication` first, as Qt needs an
 * application object before any widget is made.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "BackgroundJobs/BackgroundJobsFixture.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace AppBackgroundJobsPaneTests {

using apptests::BackgroundJobsFixture;

// Finds the prompt by its object name among the top-level windows, since `summaryWait` does not
// return the box. Hidden boxes are skipped, because one that was closed may exist until its
// deletion is processed. Null means that none is showing. The pointer is not owned by the caller.
QMessageBox* shownSummaryWait() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* const box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->objectName() == "summaryWaitPrompt") return box;
    }
    return nullptr;
}

std::vector<std::string> buttonTitles(const QMessageBox& box) {
    std::vector<std::string> titles;
    for (QAbstractButton* button : box.buttons()) titles.push_back(button->text().toStdString());
    return titles;
}

TEST(AppBackgroundJobsPrompts, TheSummaryWaitShowsItsTextsAndAnswersWhichButtonWasChosen) {
    apptests::testApplication();
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> choose;
        bool cancelSummary;
    };
    // Builds a step that clicks the button with this title. If no title matches, nothing is
    // clicked, no answer arrives and the case fails at the comparison of the answers.
    const auto click = [](const char* title) {
        return [title](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == title) QTest::mouseClick(button, Qt::LeftButton);
            }
        };
    };
    // Cancelling takes the button made for it. Return and Escape both answer `false`, like OK, so
    // a dialog dismissed by key leaves the summary running.
    const std::vector<Case> cases{
        {"Cancel Summary", click("Cancel Summary"), true},
        {"OK", click("OK"), false},
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> answers;
        // Returns while the box is still open, so the answer comes later through the callback. The
        // callback refers to `answers`, which belongs to this round of the loop, so the box has to
        // be answered before the round ends.
        AppBackgroundJobPrompts::live().summaryWait(
            "Summary in progress", "\u201c<b>Weekly</b> sync\u201d is being summarized.",
            [&answers](bool cancelSummary) { answers.push_back(cancelSummary); });
        QMessageBox* const box = shownSummaryWait();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->text().toStdString(), "Summary in progress");
        // A meeting's name is never read as markup.
        EXPECT_EQ(box->informativeText().toStdString(), "\u201c<b>Weekly</b> sync\u201d is being summarized.");
        // `text()` gives back the same string whether or not a label would render it as rich text.
        // Only the format shows that `<b>` appears as typed, so it is checked on each label that
        // has text.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        EXPECT_EQ(buttonTitles(*box), (std::vector<std::string>{"OK", "Cancel Summary"}));
        EXPECT_TRUE(answers.empty());
        c.choose(*box);
        // Lets the events that follow the click or key be handled before the result is read. The
        // comparison with a list of one also catches an answer given twice.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, std::vector<bool>{c.cancelSummary});
        EXPECT_EQ(shownSummaryWait(), nullptr);
    }
}

TEST(AppBackgroundJobsPane, TheListsSummaryActionsReachTheJobsAndItShowsTheRunningSummary) {
    apptests::testApplication();
    BackgroundJobsFixture f;
    *f.meetings = {"m"};
    f.summaryAnswers(SessionSummarizeCommand::Status::written);
    // Holds the summary in its run, so that the list can be seen showing it.
    f.base.tool.put("session.hold", "");
    *f.modelReason = "The local model is not installed.";
    MeetingsPane* const pane = f.showPane();
    ASSERT_NE(pane, nullptr);
    const MeetingsPane& actions = *pane;
    // Checked before use, because calling an action that was not connected would throw.
    ASSERT_TRUE(actions.onSummarize && actions.onCancelSummary && actions.summaryRequested &&
                actions.summaryUnavailableReason && actions.onDeepTranscription);
    EXPECT_EQ(actions.summaryUnavailableReason(), std::optional<std::string>("The local model is not installed."));
    *f.modelReason = std::nullopt;
    // The reason was changed after the pane was made and the new value is seen, so the action asks
    // each time and does not keep its first answer.
    EXPECT_EQ(actions.summaryUnavailableReason(), std::nullopt);

    f.side->setUpBackgroundJobs();
    actions.onSummarize(f.session("m"));
    // True at once, before the loop is pumped: the request counts from the click, while the
    // running summary shows up in the pane later.
    EXPECT_TRUE(actions.summaryRequested("m"));
    ASSERT_TRUE(f.runUntil([&] { return pane->work().summarizing == std::optional<std::string>("m"); }));
    // Read before the run is let go. A count taken afterwards might already include the read the
    // test is waiting for.
    const int readsBefore = pane->readsStarted();
    f.base.tool.drop("session.hold");
    // The release clears the running summary and reads the list again.
    ASSERT_TRUE(f.runUntil([&] { return !pane->work().summarizing && pane->readsStarted() > readsBefore; }));
    EXPECT_FALSE(f.summaryRunning("m"));

    actions.onSummarize(f.session("m"));
    // Follows the request with no pumping in between, so the summary is withdrawn before the loop
    // has had a turn to start it.
    actions.onCancelSummary("m");
    EXPECT_FALSE(actions.summaryRequested("m"));

    // A final transcript asked for without the model is told.
    actions.onDeepTranscription(true, f.session("m"));
    // A count of exactly 1 also shows that nothing earlier in the test raised an alert, the
    // cancelled summary included.
    ASSERT_EQ(f.alerts->size(), 1u);
    EXPECT_EQ(f.alerts->front().message, "The deep transcription model is not installed.");
}

TEST(AppBackgroundJobsPane, TheListShowsTheAudioCleanUpWhileItRuns) {
    apptests::testApplication();
    BackgroundJobsFixture f;
    *f.audioRows = {f.recordedMeeting("m", 40)};
    f.cleanupDeletes("m");
    f.base.tool.put("session.hold", "");
    // Just the switch is set. The number of days is left at its default, which the 40 day old
    // meeting has to exceed for this test to work.
    MeetingAudioPreferences(f.defaults()).setCleansUp(true);
    MeetingsPane* const pane = f.showPane();
    ASSERT_NE(pane, nullptr);
    f.side->setUpBackgroundJobs();
    ASSERT_TRUE(f.runUntil([&] { return f.cleanupRunning("m"); }));
    // Waited for separately from the job itself, as the pane may learn of the run a turn of the
    // loop later.
    ASSERT_TRUE(f.runUntil([&] { return pane->work().running.contains("m"); }));
    EXPECT_EQ(pane->work().running.at("m"), "Deleting old audio\u2026");
    f.base.tool.drop("session.hold");
    ASSERT_TRUE(f.runUntil([&] { return !f.cleanupRunning("m") && pane->work().running.empty(); }));
}

TEST(AppBackgroundJobsPane, EveryReleaseOfAMeetingReadsTheListAgain) {
    apptests::testApplication();
    BackgroundJobsFixture f;
    MeetingsPane* const pane = f.showPane();
    ASSERT_NE(pane, nullptr);
    f.side->setUpBackgroundJobs();
    // The two ways a release can end. `reviewBack` gives a held meeting back to its review, while
    // `useEnded` clears the use mark and counts the end in `maintenanceEnded`. Which one applies
    // depends on whether a hold is passed.
    enum class After { reviewBack, useEnded };
    struct Case {
        const char* name;
        std::function<BackgroundJobCoordinator::Kind()> kind;
        std::optional<ReviewMaintenance::Hold> hold;
        After after;
    };
    const auto deep = [&]() -> BackgroundJobCoordinator::Kind { return f.side->deep(); };
    const auto echo = [&]() -> BackgroundJobCoordinator::Kind { return f.side->echo(); };
    const auto summary = [&]() -> BackgroundJobCoordinator::Kind { return f.side->summaries()->jobs; };
    // The first two cases use the same kind of job and differ in the hold alone, which shows that
    // the hold decides the path and not the kind.
    const std::vector<Case> cases{
        {"a final transcript that held a review", deep, ReviewMaintenance::Hold(ReviewMaintenance::Command::echoAnalysis),
         After::reviewBack},
        {"a final transcript without a hold", deep, std::nullopt, After::useEnded},
        {"an echo analysis without a hold", echo, std::nullopt, After::useEnded},
        {"a summary", summary, std::nullopt, After::useEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sessionID = std::string("m-") + c.name;
        // No job runs here. The mark a running job would have set is made by hand, so that the
        // release has something to take away.
        ASSERT_TRUE(f.state().controller->uses().beginUsing(sessionID, "Working"));
        // Gives the pane a running summary to clear. In the other cases there is none, and the
        // check at the end of the loop must hold for them too.
        if (c.kind() == summary()) pane->updateSummarizing(sessionID);
        const int readsBefore = pane->readsStarted();
        // `[]` adds a missing entry with 0, so a meeting not seen before starts from there and the
        // expected value afterwards is 1.
        const int endedBefore = f.state().maintenanceEnded[sessionID];
        f.side->backgroundJobReleased(c.kind(), sessionID, c.hold);
        ASSERT_TRUE(f.runUntil([&] { return pane->readsStarted() > readsBefore; }));
        if (c.after == After::reviewBack) {
            EXPECT_EQ(f.finished->back(), sessionID);
            EXPECT_EQ(f.state().maintenanceEnded[sessionID], endedBefore);
        } else {
            // `finished` is shared by the cases and still holds the meeting of the first one. The
            // check is therefore that the last entry is not this meeting, not that the list is
            // empty.
            EXPECT_TRUE(f.finished->empty() || f.finished->back() != sessionID);
            EXPECT_FALSE(f.state().controller->uses().use(sessionID).has_value());
            EXPECT_EQ(f.state().maintenanceEnded[sessionID], endedBefore + 1);
        }
        EXPECT_FALSE(pane->work().summarizing.has_value());
    }
}

TEST(AppBackgroundJobsPane, AnotherProcesssSummaryClearsTheOneMeetingViewsReviewRequest) {
    apptests::testApplication();
    BackgroundJobsFixture f;
    MeetingsPane* const pane = f.showPane();
    ASSERT_NE(pane, nullptr);
    f.side->setUpBackgroundJobs();
    std::filesystem::create_directories(f.request("m").directory);
    pane->navigation().showLive("m", f.request("m").directory);
    LiveMeetingView* const live = pane->navigation().live();
    ASSERT_NE(live, nullptr);
    // Set by hand, so that clearing it can be seen. A flag that was false from the start would
    // pass the check below without anything having been done.
    live->contentState().requestedReview = true;
    DeepTranscriptionLock::Holder holder;
    holder.pid = 4242;
    holder.sessionID = "m";
    // Marks the lock as held for a summary. Without it the same lock would count as a final
    // transcript's, and the review would wait through the other function.
    holder.kind = DeepTranscriptionLock::Holder::summaryKind;
    const auto lock = DeepTranscriptionLock::take(holder, f.base.folder.path() / "support" / "deep-transcription.lock",
                                                  std::chrono::nanoseconds(0),
                                                  DeepTranscriptionLockCalls{.env = testsupport::testEnv()});
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(f.side->reviewWaitsForSummary(f.request("m")));
    // The review was refused with an alert, so the view's request is taken back along with it;
    // nothing has been opened either.
    EXPECT_FALSE(live->contentState().requestedReview);
    EXPECT_EQ(f.alerts->size(), 1u);
    EXPECT_TRUE(f.opened->empty());
}

// The one-meeting view of a meeting that ended asks for its review by
// itself once the meeting is queued: while the echo catch-up's scan holds
// the final transcript back, the review waits without a word (as when the
// pass started at once and the view did not ask) and opens when the pass
// ends.
TEST(AppBackgroundJobsPane, TheEndedMeetingsViewWaitsWithoutAWordForAPassTheEchoScanHoldsBack) {
    apptests::testApplication();
    BackgroundJobsFixture f;
    f.finalTranscriptsOn();
    *f.echoHeld = true;
    MeetingsPane* const pane = f.showPane();
    ASSERT_NE(pane, nullptr);
    f.side->setUpBackgroundJobs();
    // The echo scan is left out of this wait on purpose: it is held at its gate, and waiting for
    // it would not end. `meetingEnded` comes after the launch's pass, so that the meeting is
    // queued by its own end.
    ASSERT_TRUE(f.runUntil([&] { return !f.side->deepReconciling() && !f.side->summaries()->jobs->scanning(); }));
    std::filesystem::create_directories(f.request("m").directory);
    pane->navigation().showLive("m", f.request("m").directory);
    LiveMeetingView* const live = pane->navigation().live();
    ASSERT_NE(live, nullptr);
    // The view's own request is the one the test makes below.
    live->contentState().requestedReview = true;
    *f.deepRows = {DeepTranscriptionSchedule::Candidate{.sessionID = "m",
                                                        .path = f.request("m").directory.string(),
                                                        .createdAt = testsupport::testEnv().wallNow(),
                                                        .finished = true,
                                                        .transcribable = true}};
    f.side->meetingEnded("m");
    ASSERT_TRUE(f.runUntil([&] { return f.side->deep()->queue().contains("m"); }));
    f.base.harness.main->runUntilIdle();

    // The answer is still that the review waits; what differs from a transcript asked for by hand
    // is the missing alert.
    EXPECT_TRUE(f.side->reviewWaitsForDeepTranscription(f.request("m")));
    EXPECT_TRUE(f.alerts->empty());
    // Lets the echo scan finish, which frees the queued transcript to run. The review opens after
    // that without being asked for again.
    f.echoGate->open();
    ASSERT_TRUE(f.runUntil([&] { return !f.opened->empty(); }));
    // Compares the whole list, so the review must have opened exactly once; the next check asks
    // the same of the transcript.
    EXPECT_EQ(*f.opened, std::vector<AppReviewRequest>{f.request("m")});
    EXPECT_EQ(f.base.tool.calls("session deep-transcribe").size(), 1U);
    EXPECT_TRUE(f.alerts->empty());
}

TEST(AppBackgroundJobsHooks, SettingsReachTheSideTheHooksOwnAndTheLaunchSetsItUp) {
    BackgroundJobsFixture f;
    AppHooks hooks = AppHooks::absent();
    int earlierSetUps = 0;
    // Stands for a launch step that was there first. `install` has to keep it and add its own, so
    // a single call of the hook must still reach this counter.
    hooks.setUpMeetings = [&earlierSetUps] { ++earlierSetUps; };
    // Makes a second side from the parts of the fixture's own. The defaults are shared, which is
    // why the toggle below can be read back through the fixture.
    const std::shared_ptr<AppBackgroundJobs> side = AppBackgroundJobs::install(hooks, f.side->parts());
    EXPECT_TRUE(hooks.settings.meetingSummaries());
    hooks.settings.toggleMeetingSummaries();
    EXPECT_FALSE(hooks.settings.meetingSummaries());
    EXPECT_EQ(f.defaults().value(MeetingSummaryAppState::enabledKey), nlohmann::json(false));
    *f.modelReason = "The local model is not installed.";
    EXPECT_EQ(hooks.settings.meetingSummariesUnavailable(), *f.modelReason);
    EXPECT_FALSE(hooks.settings.deepTranscription().enabled);

    // Installing connects the hooks but makes no jobs; the coordinator comes into being with the
    // launch step.
    EXPECT_EQ(side->coordinator(), nullptr);
    hooks.setUpMeetings();
    EXPECT_EQ(earlierSetUps, 1);
    ASSERT_NE(side->coordinator(), nullptr);
    EXPECT_TRUE(side->summaries()->jobs->launchReady());
    // A second launch step makes nothing new.
    const auto made = side->coordinator();
    hooks.setUpMeetings();
    // The same pointer as before, so jobs that are already running are not replaced by a repeated
    // set-up.
    EXPECT_EQ(side->coordinator(), made);
    hooks.meetingStateChanged();
    EXPECT_TRUE(f.runUntil([&] {
        return !side->coordinator()->isRunning() && !side->echo()->scanning() && !side->summaries()->jobs->scanning();
    }));
}

TEST(AppBackgroundJobsHooks, TheReviewsWaitsAndHoldsLeadToTheSide) {
    BackgroundJobsFixture f;
    f.side->setUpBackgroundJobs();
    AppReviewsParts reviews{.defaults = f.defaults()};
    f.side->bindReviews(reviews);
    ASSERT_TRUE(reviews.waitsForSummary && reviews.waitsForDeepTranscription && reviews.backgroundHold);
    EXPECT_FALSE(reviews.waitsForSummary(f.request("m")));
    EXPECT_FALSE(reviews.backgroundHold("m").has_value());
    {
        // No kind is set on this holder, so the lock counts as a final transcript's. A review of
        // "m" then waits for the transcript but not for a summary. The lock is let go at the end
        // of this block.
        DeepTranscriptionLock::Holder holder;
        holder.pid = 4242;
        holder.sessionID = "m";
        const auto lock = DeepTranscriptionLock::take(holder, f.base.folder.path() / "support" / "deep-transcription.lock",
                                                      std::chrono::nanoseconds(0),
                                                      DeepTranscriptionLockCalls{.env = testsupport::testEnv()});
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(reviews.waitsForDeepTranscription(f.request("m")));
        EXPECT_FALSE(reviews.waitsForDeepTranscription(f.request("other")));
        EXPECT_FALSE(reviews.waitsForSummary(f.request("m")));
    }
    // Three questions were asked under the lock and one alert came, for the meeting that really
    // had to wait. The answers that let a review open are silent.
    ASSERT_EQ(f.alerts->size(), 1u);
    EXPECT_EQ(f.alerts->front().message, "Final transcript in progress");
    // Once the side is gone, reviews open at once.
    f.side.reset();
    // The bound callbacks outlive the side they lead to, so they must stay callable without it.
    // They answer with no wait and no hold, which leaves reviews usable.
    EXPECT_FALSE(reviews.waitsForSummary(f.request("m")));
    EXPECT_FALSE(reviews.waitsForDeepTranscription(f.request("m")));
    EXPECT_FALSE(reviews.backgroundHold("m").has_value());
}

}  // namespace AppBackgroundJobsPaneTests
}  // namespace auren
