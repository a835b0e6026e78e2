/*
 * Runs bulk deletes and renames with the real command runner over a fake tool, while the test
 * answers the questions and keeps the alerts and sheets. A delete takes a plan, asks, marks its
 * meetings as in use, runs the tool for one meeting after another and reports failures at the end.
 * That report is shown at once, or held in the meeting state when the app is quitting or the run
 * was cancelled. Renames use the same runner and state but tell their troubles on the pane's
 * sheet. Progress comes through `pump`, and a file named `hold` stops the tool in its run so that
 * a test can look at the state midway.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "AurenApp/Delegate/AppBulkMeetings.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "MeetingCommands/MeetingCommandsFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace AppBulkMeetingsTests {

using Texts = std::pair<std::string, std::string>;

// A Meetings pane over three finished meetings, the real single-meeting
// commands and command runner over a fake `murmel` that records its
// arguments, and the bulk side over a meeting state of the test's own; its
// questions answered and its alerts kept by the test.
struct BulkFixture {
    // Declared first, so the pane and its executor outlive the commands and the bulk side that
    // call into them.
    apptests::MeetingsPaneFixture panes;
    testsupport::TemporaryFolder folder;
    apptests::FakeMurmel tool{folder.path()};
    WorkerPool workers{2, "bulk-tests"};
    // Maps a meeting's ID to the text of the work being done on it. The single-meeting commands
    // and the bulk side share this one object, so each sees what the other has taken.
    SessionUses uses{SessionUses::Setup{}};
    MeetingAppState state;
    // When false, the bulk side gets null for its uses, which is how a missing controller looks to
    // it.
    bool hasController = true;
    // The answers to the questions, and what they were asked.
    bool confirmAudio = true;
    // No value means the question was cancelled. False still lets the delete go ahead.
    std::optional<bool> confirmTrash = false;
    std::vector<std::string> asked;
    std::vector<Texts> alerts;
    std::vector<Texts> sheets;
    std::vector<std::string> titlesRefreshed;
    std::shared_ptr<MeetingCommands> commands;
    std::shared_ptr<AppBulkMeetings> bulk;

    BulkFixture() {
        tool.write();
        std::filesystem::create_directories(outputs());
        std::filesystem::permissions(outputs(), std::filesystem::perms::owner_all);
        // The meetings have to exist before `showAndSettle` at the end, which makes the pane read
        // them.
        for (const char* id : {"A", "B", "C"}) panes.meeting(id, std::string("Meeting ") + id, apptests::paneHour);
        const std::shared_ptr<Executor> main = panes.pane().request().main;
        state.maintenance = MaintenanceLauncher::make(tool.path(), main, workers.timer());
        state.commands = std::make_shared<CommandRunner>(state.maintenance, outputs(), testsupport::testEnv());
        MeetingCommandPrompts prompts;
        // Both the single commands and the bulk side get these prompts, so their alerts gather in
        // one list in the order they were raised.
        prompts.alert = [this](const std::string& message, const std::string& informative) {
            alerts.emplace_back(message, informative);
        };
        // Keeps the title and the button, as in "Delete the audio of 2 meetings? / Delete Audio",
        // and leaves out the text between them.
        prompts.confirm = [this](const std::string& title, const std::string&, const std::string& button) {
            asked.push_back(title + " / " + button);
            return confirmAudio;
        };
        // The parts capture `this`, as do those of the bulk side below, so the fixture cannot be
        // copied. `.commands` reads the state when called, so a test may still change or clear the
        // runner later.
        commands = MeetingCommands::make(MeetingCommandParts{
            .main = main,
            .uses = [this] { return &uses; },
            .toolAvailable = [] { return true; },
            .commands = [this] { return state.commands; },
            .labellingCommandEnded = nullptr,
            .reviewsLetGo = nullptr,
            .reviewsTakeBack = nullptr,
            .refreshList = nullptr,
            .rebuildMenu = nullptr,
            .defaults = panes.defaults(),
            .forgetVoiceSamples = [](const std::string&) {},
            .prompts = prompts,
        });
        bulk = AppBulkMeetings::make(AppBulkMeetingsParts{
            .main = main,
            .defaults = panes.defaults(),
            .state = [this] { return &state; },
            .uses = [this] { return hasController ? &uses : nullptr; },
            .commands = [this] { return commands; },
            .pane = [this] { return &panes.pane(); },
            .refreshReviewTitle = [this](const std::string& id) { titlesRefreshed.push_back(id); },
            .prompts = prompts,
            .confirmBulkDelete =
                [this](const MeetingBulkPlan& plan) {
                    // The question for whole meetings is recorded in the same list as the one for
                    // audio, but with the title of its check box in place of a button.
                    asked.push_back(plan.confirmationTitle() + " / " + plan.forgetSamplesTitle());
                    return confirmTrash;
                },
        });
        // Catches what renames tell on the section, apart from `alerts`, so a test can see which
        // of the two ways a message took.
        panes.pane().renames->showSheet = [this](const std::string& title, const std::string& text) {
            sheets.emplace_back(title, text);
        };
        panes.showAndSettle();
    }
    ~BulkFixture() {
        // A test that stopped early may have left the tool waiting for this file to go. Without
        // removing it first, the wait on the next line could not see the run end. Removing a file
        // that is not there does no harm.
        std::filesystem::remove(folder.path() / "hold");
        pump([this] { return state.maintenance->runningPIDs().empty() && !state.bulkRun; });
        bulk.reset();
        commands.reset();
    }
    BulkFixture(const BulkFixture&) = delete;
    BulkFixture& operator=(const BulkFixture&) = delete;

    std::filesystem::path outputs() const { return folder.path() / "tmp"; }

    // The work is split between the manual executor and Qt's event queue, so both are run before
    // the condition is looked at. A false result means the condition did not come true in time.
    bool pump(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            panes.main().runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }

    // Reads the pane's present list, so after a rename it gives the new name and source. A summary
    // taken earlier keeps the old ones.
    SessionSummary meeting(const std::string& id) {
        for (const SessionSummary& each : panes.pane().sessions()) {
            if (each.id == id) return each;
        }
        // `ASSERT` macros cannot be used in a function that returns a value. This marks the test
        // as failed and goes on with an empty summary.
        ADD_FAILURE() << "no meeting " << id;
        return {};
    }
    // Each meeting counts as fit for the action, but one that is in use when the plan is made is
    // skipped. Tests that need a meeting to be taken later build a plan by hand.
    MeetingBulkPlan plan(MeetingBulkAction action, const std::vector<std::string>& ids) {
        std::vector<SessionSummary> selected;
        for (const std::string& id : ids) selected.push_back(meeting(id));
        return MeetingBulkPlan(
            action, selected, [](const SessionSummary&) { return true; },
            [this](const SessionSummary& row) { return uses.use(row.id).has_value(); });
    }
    // The tool waits in its run until `release`.
    void hold() const { std::ofstream(folder.path() / "hold") << ""; }
    void release() const { std::filesystem::remove(folder.path() / "hold"); }
    // The state lets go of the run and the launcher of its process separately, so both are waited
    // for.
    bool runEnded() {
        return pump([this] { return !state.bulkRun && state.maintenance->runningPIDs().empty(); });
    }
    // The folder operand of each run so far.
    std::vector<std::string> deletedFolders() const {
        // The words before the folder are "session" and "delete", so it is at index 2. Shorter
        // records are passed over, since indexing them would read past their end.
        std::vector<std::string> folders;
        for (const auto& call : tool.calls()) {
            if (call.size() > 2) folders.push_back(std::filesystem::path(call[2]).filename().string());
        }
        return folders;
    }
    // The title the list's row of the meeting shows.
    std::string rowTitle(const std::string& id) {
        // Not each row has a meeting, so that is checked before its ID is read. An unknown ID
        // gives an empty string.
        for (const MeetingListRow& row : panes.pane().rows()) {
            if (row.meeting && row.meeting->id == id) return row.meeting->displayTitle();
        }
        return "";
    }
    // Every line the tool wrote of its arguments: a rename's own "--"
    // cannot be told from the tool's end-of-run line, so these are kept
    // whole.
    std::vector<std::string> argumentLines() const {
        std::vector<std::string> lines;
        std::ifstream file(folder.path() / "calls");
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    std::string folderOf(const std::string& id) { return meeting(id).directory.filename().string(); }
};

// Needs no fixture, as the command is worked out from the action and the folder alone. The two
// commands differ in `--audio-only`: without it the whole meeting goes. The second part is the
// text shown for the meeting while its command runs.
TEST(AppBulkDelete, TheCommandOfEachActionTakesTheFolderAndNeverTheID) {
    EXPECT_EQ(AppBulkMeetings::deletion(MeetingBulkAction::deleteAudio, "/m/A.auren"),
              (AppBulkMeetings::Deletion{{"session", "delete", "/m/A.auren", "--audio-only", "--yes", "--json"},
                                         "Deleting audio\u2026"}));
    EXPECT_EQ(AppBulkMeetings::deletion(MeetingBulkAction::deleteMeeting, "/m/A.auren"),
              (AppBulkMeetings::Deletion{{"session", "delete", "/m/A.auren", "--yes", "--json"},
                                         "Moving to the Trash\u2026"}));
}

TEST(AppBulkDelete, ASecondDeleteWhileOneRunsIsRefusedAndChangesNothing) {
    BulkFixture fixture;
    // Set before the run starts, so the tool is sure to find it and the first delete is still
    // going when the second one comes.
    fixture.hold();
    fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting,
                                           fixture.plan(MeetingBulkAction::deleteMeeting, {"A"}));
    // The fake records its arguments before it waits, so one recorded call means the tool is now
    // held in its run.
    ASSERT_TRUE(fixture.pump([&] { return fixture.tool.calls().size() == 1; }));
    // What the first delete did is noted here and its question cleared, so the checks below see
    // the effects of the second one alone.
    const auto usesBefore = fixture.uses.sessionsInUse();
    fixture.asked.clear();

    fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteAudio,
                                           fixture.plan(MeetingBulkAction::deleteAudio, {"B", "C"}));
    EXPECT_EQ(fixture.alerts, (std::vector<Texts>{{"Murmel is still deleting the meetings selected before.",
                                                   "Try again when it finishes; the Meetings list shows its progress."}}));
    // The refusal comes before the question, so the user is not asked to confirm something that
    // cannot start.
    EXPECT_TRUE(fixture.asked.empty());
    EXPECT_EQ(fixture.uses.sessionsInUse(), usesBefore);
    EXPECT_EQ(fixture.state.bulkAction, MeetingBulkAction::deleteMeeting);
    // The meeting being deleted still counts as remaining until its command has ended.
    EXPECT_EQ(fixture.state.bulkRemaining, 1);

    fixture.release();
    ASSERT_TRUE(fixture.runEnded());
    EXPECT_EQ(fixture.deletedFolders(), (std::vector<std::string>{fixture.folderOf("A")}));
    // Still the one alert of the refusal: a run without failures ends without a report.
    EXPECT_EQ(fixture.alerts.size(), 1U);
    EXPECT_EQ(fixture.state.bulkRemaining, 0);
    EXPECT_FALSE(fixture.state.bulkAction);
    // The status line and the action have to go with the run, or the list would go on showing
    // progress.
    EXPECT_FALSE(fixture.panes.pane().bulkStatus);
}

// A plan without targets gets an alert that says why, in place of a question about nothing.
TEST(AppBulkDelete, APlanWithEveryMeetingSkippedShowsItsSkipText) {
    for (const MeetingBulkAction action : {MeetingBulkAction::deleteMeeting, MeetingBulkAction::deleteAudio}) {
        SCOPED_TRACE(static_cast<int>(action));
        BulkFixture fixture;
        // Marked before the plan is made, so its second condition finds both in use: hence "2 that
        // Murmel is working on".
        fixture.uses.beginUsing("A", "Saving transcript\u2026");
        fixture.uses.beginUsing("B", "Saving transcript\u2026");
        const MeetingBulkPlan plan(
            action, {fixture.meeting("A"), fixture.meeting("B")}, [](const SessionSummary&) { return false; },
            [&fixture](const SessionSummary& row) { return fixture.uses.use(row.id).has_value(); });
        ASSERT_TRUE(plan.targets.empty());
        // The pane's action is the same in both rounds, while the expected title differs. The
        // wording therefore follows the plan's action, not the one passed beside it.
        fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting, plan);
        const std::string title = action == MeetingBulkAction::deleteAudio
                                      ? "None of the selected meetings has audio that can be deleted now."
                                      : "None of the selected meetings can be deleted now.";
        EXPECT_EQ(fixture.alerts,
                  (std::vector<Texts>{{title, "2 of the selected meetings are skipped: 2 that Murmel is working on."}}));
        EXPECT_TRUE(fixture.asked.empty());
        EXPECT_FALSE(fixture.state.bulkRun);
    }
}

TEST(AppBulkDelete, ACancelledConfirmationMarksNoMeetingAndRunsNothing) {
    for (const MeetingBulkAction action : {MeetingBulkAction::deleteMeeting, MeetingBulkAction::deleteAudio}) {
        SCOPED_TRACE(static_cast<int>(action));
        BulkFixture fixture;
        // Each action asks through its own prompt, so both are set to cancel: false for the audio
        // question, no value for the one about whole meetings.
        fixture.confirmAudio = false;
        fixture.confirmTrash = std::nullopt;
        fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting, fixture.plan(action, {"A", "B"}));
        ASSERT_EQ(fixture.asked.size(), 1U);
        EXPECT_EQ(fixture.asked.front(), action == MeetingBulkAction::deleteAudio
                                             ? "Delete the audio of 2 meetings? / Delete Audio"
                                             : "Delete 2 meetings? / Also forget voice samples learned from these meetings");
        EXPECT_TRUE(fixture.uses.sessionsInUse().empty());
        EXPECT_FALSE(fixture.state.bulkRun);
        EXPECT_FALSE(fixture.state.bulkAction);
        // Gives a start that was wrongly queued the chance to run, so that the check for no calls
        // means something.
        fixture.panes.main().runUntilIdle();
        EXPECT_TRUE(fixture.tool.calls().empty());
        EXPECT_TRUE(fixture.alerts.empty());
    }
}

// Without a controller there are no uses to mark, so the action ends before its question, and
// without an alert.
TEST(AppBulkDelete, WithoutAControllerNothingIsAskedOrRun) {
    BulkFixture fixture;
    fixture.hasController = false;
    fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting,
                                           fixture.plan(MeetingBulkAction::deleteMeeting, {"A"}));
    EXPECT_TRUE(fixture.asked.empty());
    EXPECT_TRUE(fixture.alerts.empty());
    EXPECT_FALSE(fixture.state.bulkRun);
}

// A meeting can be taken between the making of the plan and the start of the run. The run then
// leaves it alone, goes on with the others and names it in the report.
TEST(AppBulkDelete, AMeetingAlreadyInUseNeverRunsAndIsReportedAmongTheFailures) {
    BulkFixture fixture;
    fixture.uses.beginUsing("B", "Saving transcript\u2026");
    // The plan sees every meeting as a target; B is taken by the time the
    // run reserves its meetings.
    const MeetingBulkPlan plan(
        MeetingBulkAction::deleteMeeting, {fixture.meeting("A"), fixture.meeting("B"), fixture.meeting("C")},
        [](const SessionSummary&) { return true; }, [](const SessionSummary&) { return false; });
    ASSERT_EQ(plan.targets.size(), 3U);
    fixture.hold();
    fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting, plan);
    // Reserved under the waiting text; B keeps its own use.
    EXPECT_EQ(fixture.uses.use("C"), "Waiting to move to the Trash\u2026");
    // Checked before anything is pumped: the meetings are reserved inside the call itself, so no
    // other work can take one between the confirmation and its turn. Reserving must not write over
    // a use that belongs to someone else.
    EXPECT_EQ(fixture.uses.use("B"), "Saving transcript\u2026");
    // B is still counted here; it comes off with the first progress.
    EXPECT_EQ(fixture.state.bulkRemaining, 3);

    ASSERT_TRUE(fixture.pump([&] { return fixture.tool.calls().size() == 1; }));
    // The first progress counts the refused meeting as done.
    EXPECT_EQ(fixture.panes.pane().bulkStatus, "Moving 2 of 3 meetings to the Trash\u2026");
    // Of 3 meetings B is done by refusal, which makes A the second, so the status says "2 of 3". A
    // and C remain.
    EXPECT_EQ(fixture.state.bulkRemaining, 2);
    // The text changes from waiting to moving when the meeting's own turn comes.
    EXPECT_EQ(fixture.uses.use("A"), "Moving to the Trash\u2026");

    fixture.release();
    ASSERT_TRUE(fixture.runEnded());
    EXPECT_EQ(fixture.deletedFolders(), (std::vector<std::string>{fixture.folderOf("A"), fixture.folderOf("C")}));
    // The run gives back the two meetings it reserved. B's use was made elsewhere and must outlast
    // the run.
    EXPECT_EQ(fixture.uses.sessionsInUse(), (std::map<std::string, std::string>{{"B", "Saving transcript\u2026"}}));
    EXPECT_EQ(fixture.alerts,
              (std::vector<Texts>{{"Murmel deleted 2 of 3 meetings.",
                                   "Not moved to the Trash:\n\u201CMeeting B\u201D: Murmel is working on it (Saving "
                                   "transcript\u2026)."}}));
    EXPECT_FALSE(fixture.panes.pane().bulkStatus);
}

// Both meetings fail, which shows that the second is tried after the first. The same failure then
// ends in an alert or, while the app is quitting, in the state's held report.
TEST(AppBulkDelete, AFailingMeetingDoesNotStopTheRunAndAQuittingAppHoldsTheReport) {
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting);
        BulkFixture fixture;
        // The printed message and the exit code 1 serve for both runs of the tool.
        fixture.tool.willPrint(R"({"message": "The folder could not be moved."})", 1);
        // Set before the run, as it would be if a quit had already been asked for.
        fixture.state.bulkQuitting = quitting;
        fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteAudio,
                                               fixture.plan(MeetingBulkAction::deleteAudio, {"A", "B"}));
        ASSERT_TRUE(fixture.runEnded());
        EXPECT_EQ(fixture.tool.calls().size(), 2U);
        // No meeting succeeded, so the title speaks of "the meetings" without a count, unlike "2
        // of 3" after a partial success. Each line takes its reason from the message the tool
        // printed.
        const MeetingBulkReportHold::Report report{
            "Murmel could not delete the audio of the meetings.",
            "Audio not deleted:\n\u201CMeeting A\u201D: The folder could not be moved.\n\u201CMeeting B\u201D: The "
            "folder could not be moved."};
        if (quitting) {
            EXPECT_TRUE(fixture.alerts.empty());
            EXPECT_EQ(fixture.state.bulkReport.held, report);
        } else {
            EXPECT_EQ(fixture.alerts, (std::vector<Texts>{{report.title, report.text}}));
            EXPECT_FALSE(fixture.state.bulkReport.held);
        }
        // A failed meeting has to be let go like a deleted one, or it could not be tried again.
        EXPECT_TRUE(fixture.uses.sessionsInUse().empty());
    }
}

// Cancelling does not stop the command that is running. A finishes and its failure is reported,
// while B and C are let go and do not appear in the report.
TEST(AppBulkDelete, ACancelledRunFinishesTheMeetingAtHandLetsTheOthersGoAndHoldsItsReport) {
    BulkFixture fixture;
    fixture.tool.willPrint(R"({"message": "The folder could not be moved."})", 1);
    fixture.hold();
    fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting,
                                           fixture.plan(MeetingBulkAction::deleteMeeting, {"A", "B", "C"}));
    // Waits until A's command has begun; cancelled earlier, the run might have had no meeting at
    // hand.
    ASSERT_TRUE(fixture.pump([&] { return fixture.tool.calls().size() == 1; }));
    // Comes before `release`, so the run knows it is cancelled when A ends and does not go on to
    // B.
    fixture.state.bulkRun->cancel();
    fixture.release();
    ASSERT_TRUE(fixture.runEnded());
    EXPECT_EQ(fixture.deletedFolders(), (std::vector<std::string>{fixture.folderOf("A")}));
    EXPECT_TRUE(fixture.uses.sessionsInUse().empty());
    EXPECT_TRUE(fixture.alerts.empty());
    const MeetingBulkReportHold::Report report{"Murmel could not delete the meetings.",
                                               "Not moved to the Trash:\n\u201CMeeting A\u201D: The folder could not "
                                               "be moved."};
    // The report is held although `bulkQuitting` was never set here: a cancelled run is reason
    // enough.
    EXPECT_EQ(fixture.state.bulkReport.held, report);
    EXPECT_EQ(fixture.state.bulkRemaining, 0);
}

// Follows a quit from its question to its being called off, through the set of functions that the
// quit works with. They reach the state through a callable, so one set serves before, during and
// after a run.
TEST(AppBulkDelete, TheQuitSeesTheRunWaitsForItsEndAndTakesTheHeldReport) {
    BulkFixture fixture;
    const MeetingQuitBulk quit =
        AppBulkMeetings::quitBulk([&fixture] { return &fixture.state; }, fixture.panes.pane().request().main);
    EXPECT_EQ(quit.running(), std::nullopt);
    int endedWithoutRun = 0;
    quit.whenEnded([&endedWithoutRun] { ++endedWithoutRun; });
    // Called inside `whenEnded` itself, before anything is pumped; otherwise a quit with nothing
    // to wait for would be delayed.
    EXPECT_EQ(endedWithoutRun, 1) << "no run: at once";

    fixture.tool.willPrint(R"({"message": "The folder could not be moved."})", 1);
    fixture.hold();
    fixture.bulk->performBulkMeetingAction(MeetingsPaneAction::deleteMeeting,
                                           fixture.plan(MeetingBulkAction::deleteMeeting, {"A", "B", "C"}));
    ASSERT_TRUE(fixture.pump([&] { return fixture.tool.calls().size() == 1; }));
    EXPECT_EQ(quit.running(), MeetingBulkAction::deleteMeeting);
    // All three are still to be done: the one at hand counts, and the other two have not begun.
    EXPECT_EQ(quit.remaining(), 3);
    int ended = 0;
    // Registered during the run, so this one has to wait for its end.
    quit.whenEnded([&ended] { ++ended; });
    quit.setQuitting(true);
    EXPECT_TRUE(fixture.state.bulkQuitting);
    // Quit Now: the meeting at hand is finished, the others are let go.
    quit.finishCurrent();
    // Runs whatever `finishCurrent` may have queued. The end must still not be told, because the
    // tool is held and A's command has not finished.
    fixture.panes.main().runUntilIdle();
    EXPECT_EQ(ended, 0) << "the meeting at hand still runs";
    fixture.release();
    ASSERT_TRUE(fixture.runEnded());
    // A wait of its own, as the call may still be on its way through the executor when the state
    // already shows no run.
    ASSERT_TRUE(fixture.pump([&] { return ended == 1; }));
    EXPECT_EQ(fixture.deletedFolders(), (std::vector<std::string>{fixture.folderOf("A")}));
    EXPECT_EQ(quit.running(), std::nullopt);
    EXPECT_TRUE(fixture.alerts.empty()) << "held while the quit was asked";
    // The quit was cancelled: the held report comes back once, to be shown.
    const std::optional<MeetingBulkReportHold::Report> report = quit.quitDecided(false);
    // False says that the app will not quit. Had the report been shown when the run ended, it
    // would have come up in the middle of the quit.
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->title, "Murmel could not delete the meetings.");
    // Asking again gives nothing, because the report was handed over the first time; this keeps it
    // from being shown twice.
    EXPECT_EQ(quit.quitDecided(false), std::nullopt);
}

// ---- Renaming ----

std::string renamedDocument(const std::string& id, int code, bool renamed, bool exportsUpdated = true) {
    // `code` fills the document alone; the process's own exit code is given to `willPrint`
    // separately. The message speaks of failed transcript files in all cases, so a test where no
    // sheet appears also shows that a plain success does not pass it on.
    return R"({"sessionID": ")" + id + R"(", "status": ")" + (renamed ? "renamed" : "failed") +
           R"(", "name": "Budget review", "nameSource": "user", "exportsUpdated": )" +
           (exportsUpdated ? "true" : "false") + R"(, "renamed": )" + (renamed ? "true" : "false") +
           R"(, "message": "Renamed the meeting. Its transcript files could not be updated: disk full.", "exitCode": )" +
           std::to_string(code) + "}";
}

// The name is free text from the user, so it has to come after "--": "-v --force" then stays a
// name and cannot be taken for options. A generated name is asked for by an option, and nothing
// follows the folder.
TEST(AppRename, TheToolGetsTheFolderAndTheNameAfterTheEndOfItsOptions) {
    const struct {
        const char* name;
        MeetingRenameRequest request;
        std::vector<std::string> tail;
    } cases[] = {
        {"a name", MeetingRenameRequest::user("Budget review"), {"--json", "--expect-id", "A", "--", "", "Budget review"}},
        {"a name like an option", MeetingRenameRequest::user("-v --force"),
         {"--json", "--expect-id", "A", "--", "", "-v --force"}},
        {"generated", MeetingRenameRequest::generated(), {"--generated", "--json", "--expect-id", "A", "--", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BulkFixture fixture;
        const SessionSummary meeting = fixture.meeting("A");
        fixture.tool.willPrint(renamedDocument("A", 0, true), 0);
        fixture.bulk->runRename(meeting, c.request);
        // The refreshed review title is the sign that the rename has been dealt with to its end.
        ASSERT_TRUE(fixture.pump([&] { return !fixture.titlesRefreshed.empty(); }));
        std::vector<std::string> expected{"session", "rename"};
        // An empty word in `tail` is the place of the meeting's folder, whose path is not known
        // until the fixture exists.
        for (std::string word : c.tail) expected.push_back(word.empty() ? meeting.directory.string() : word);
        // The fake's own mark for the end of a run, not an argument.
        expected.emplace_back("--");
        EXPECT_EQ(fixture.argumentLines(), expected);
        EXPECT_EQ(fixture.titlesRefreshed, (std::vector<std::string>{"A"}));
        EXPECT_TRUE(fixture.sheets.empty());
    }
}

// The tool names the session it renamed. An outcome for another session is dropped so that its
// result is not applied to this meeting, while a document without an ID is accepted.
TEST(AppRename, AnOutcomeCountsOnlyForItsOwnSessionWhateverTheLetterCase) {
    const struct {
        const char* name;
        const char* printedID;
        bool used;
    } cases[] = {
        {"same", "5b1c0d2e-aaaa", true},
        {"other case", "5B1C0D2E-AAAA", true},
        {"another session", "9F00AA11-BBBB", false},
        {"no ID", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string document = R"({"status": "renamed", "exportsUpdated": true, "renamed": true, "message": "Renamed the meeting.", "exitCode": 0)";
        // The ID is added as the last field, and left out entirely in the case without one, so the
        // document is valid JSON either way.
        if (c.printedID != nullptr) document += std::string(R"(, "sessionID": ")") + c.printedID + "\"";
        document += "}";
        const CommandResult<RenamePrinted> result{0, RenamePrinted(document), "", std::nullopt};
        // Makes sure the document was understood. Otherwise a "not used" below could come from a
        // failed parse and not from the ID.
        ASSERT_TRUE(result.outcome->outcome);
        EXPECT_EQ(AppBulkMeetings::renameOutcome(result, "5b1c0d2e-aaaa").has_value(), c.used);
    }
}

// Three sources in falling order. In the first case a printed message and an error line are both
// there, and the printed one wins.
TEST(AppRename, TheMessageIsThePrintedOneElseTheLastErrorLineElseTheExitCode) {
    const struct {
        const char* name;
        std::optional<std::string> printed;
        std::optional<std::string> lastErrorLine;
        const char* message;
    } cases[] = {
        {"printed", R"({"message": "The meeting is starting; try again in a moment."})", "Error: busy",
         "The meeting is starting; try again in a moment."},
        {"error line", "not JSON", "Error: The folder is not a meeting.", "Error: The folder is not a meeting."},
        {"nothing", std::nullopt, std::nullopt, "The rename command ended with code 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts without a printed document, as when the tool wrote nothing. Text that is not JSON
        // does give a document, but one without a message, so the error line is used. With
        // neither, the exit code 2 is all there is to tell.
        CommandResult<RenamePrinted> result{2, std::nullopt, "", c.lastErrorLine};
        if (c.printed) result.outcome = RenamePrinted(*c.printed);
        EXPECT_EQ(AppBulkMeetings::renameMessage(result), c.message);
    }
}

// A code other than 0 does not mean that the name is unchanged. The document says "renamed", so
// the list takes the new name, and the sheet gives a warning and not a failure.
TEST(AppRename, ExitThreeAfterRenamingShowsTheNewNameAndOffersTheRepair) {
    BulkFixture fixture;
    const SessionSummary meeting = fixture.meeting("A");
    fixture.tool.willPrint(renamedDocument("A", 3, true, false), 3);
    fixture.bulk->runRename(meeting, MeetingRenameRequest::user("Budget review"));
    // The list's own read after the rename waits: the new name shows before it.
    const std::shared_ptr<testsupport::TestGate> read = fixture.panes.holdNextRead();
    ASSERT_TRUE(fixture.pump([&] { return !fixture.sheets.empty(); }));
    // The list's read is still held, so this name can only have come from the tool's printed
    // document.
    EXPECT_EQ(fixture.rowTitle("A"), "Budget review");
    EXPECT_EQ(fixture.meeting("A").nameSource, MeetingNameSource::user);
    read->open();
    // Lets the held read finish before the fixture is taken down.
    ASSERT_TRUE(fixture.panes.settle());
    // The title uses the old name, from the summary taken before the rename; that is the name the
    // user acted on.
    EXPECT_EQ(fixture.sheets.front().first, "\u201CMeeting A\u201D was renamed, with a warning.");
    EXPECT_EQ(fixture.sheets.front().second,
              "Renamed the meeting. Its transcript files could not be updated: disk full.\n\nChoose Update Transcript "
              "Files from the \u00B7\u00B7\u00B7 at the top of the Meetings section to try again.");
}

// The mark says that a meeting's exports are still to be written. A rename that updated them may
// clear a mark from before it began, but one made while it ran stands for a later change, and
// clearing that would lose it.
TEST(AppRename, APendingExportsMarkMadeDuringTheRenameStays) {
    for (const bool markedAgain : {false, true}) {
        SCOPED_TRACE(markedAgain);
        BulkFixture fixture;
        // Works on the same defaults as the bulk side, so both see the same marks.
        const PendingExports pending{fixture.panes.defaults()};
        pending.mark("A");
        fixture.hold();
        fixture.tool.willPrint(renamedDocument("A", 0, true, true), 0);
        fixture.bulk->runRename(fixture.meeting("A"), MeetingRenameRequest::user("Budget review"));
        // The nine lines are "session", "rename", "--json", "--expect-id", "A", "--", the folder,
        // the name and the fake's closing "--". Once they are all there the tool is held in its
        // run, so the mark below falls within the rename.
        ASSERT_TRUE(fixture.pump([&] { return fixture.argumentLines().size() == 9; }));
        if (markedAgain) pending.mark("A");
        fixture.release();
        ASSERT_TRUE(fixture.pump([&] { return !fixture.titlesRefreshed.empty(); }));
        // The first mark is gone in both rounds; what is left depends on whether a second one was
        // made.
        EXPECT_EQ(pending.contains("A"), markedAgain);
    }
}

TEST(AppRename, ARenameThatCannotStartIsToldOnTheSection) {
    BulkFixture fixture;
    // The runner is looked up in the state at the time of the rename, so clearing it here is
    // enough to keep a command from starting.
    fixture.state.commands = nullptr;
    // Noted before the rename, since the count already holds the reads made while the pane was set
    // up.
    const int reads = fixture.panes.reads();
    fixture.bulk->runRename(fixture.meeting("A"), MeetingRenameRequest::user("Budget review"));
    // Checked without a pump: the refusal is told inside the call.
    EXPECT_EQ(fixture.sheets,
              (std::vector<Texts>{{"Murmel could not rename \u201CMeeting A\u201D.", "Murmel cannot run meeting commands now."}}));
    ASSERT_TRUE(fixture.panes.settle());
    // The list is read again although nothing ran, so it goes back to what is on disk.
    EXPECT_GT(fixture.panes.reads(), reads);
    EXPECT_TRUE(fixture.tool.calls().empty());
}

}  // namespace AppBulkMeetingsTests
}  // namespace auren
