/*
 * Runs the Meetings pane's bulk delete and rename in a launched app, through real message boxes,
 * down to a fake command-line tool that records its arguments. The fixture fills the delegate's
 * meeting state with a controller, a launcher and a command runner, then binds the bulk side to
 * that state. A test calls the pane's callbacks, answers the question by its button's title, and
 * runs the harness until no tool process is left. It then compares the recorded arguments and the
 * text of the boxes with what the action should give.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMessageBox>

#include "AurenApp/Delegate/AppBulkMeetings.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "MeetingCommands/MeetingCommandsFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Delegate/NoRecorderLauncher.hpp"

namespace auren {
namespace AppBulkMeetingsLiveTests {

using apptests::answerNextQuestion;
using apptests::shownPrompts;

// A launched delegate with a real meeting controller, the fake tool as its
// launcher, and the bulk side made with the live parts and bound to it as
// the app's entry does.
struct LiveBulkFixture {
    // Comes first because the launchers and the bulk side take their executor and timers from it;
    // it is also the last to be destroyed.
    apptests::DelegateSettingsHarness harness{"bulk-live"};
    testsupport::TemporaryFolder folder;
    apptests::FakeMurmel tool{folder.path()};
    std::shared_ptr<MaintenanceLauncher> maintenance;
    std::shared_ptr<MeetingController> controller;
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> cell = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    std::shared_ptr<AppBulkMeetings> bulk;

    LiveBulkFixture() {
        // The fake tool has to be written before a launcher is given its path and asked to run it.
        tool.write();
        std::filesystem::create_directories(folder.path() / "Sessions");
        std::filesystem::create_directories(folder.path() / "tmp");
        // Replaces the folder's mode, which leaves it open to its owner alone.
        std::filesystem::permissions(folder.path() / "tmp", std::filesystem::perms::owner_all);
        harness.launch();
        MeetingControllerSetup setup{.main = harness.main, .timer = harness.timer, .root = folder.path() / "Sessions",
                                     .env = testsupport::testEnv()};
        setup.launcher = std::make_shared<apptests::NoRecorderLauncher>();
        controller = MeetingController::make(std::move(setup));
        maintenance = MaintenanceLauncher::make(tool.path(), harness.main, harness.workers.timer());
        // A reference into the delegate, not a copy: what is set here is what the app itself sees.
        // It has to be filled before `bind` below.
        MeetingAppState& state = harness.delegate->meetings();
        state.controller = controller;
        state.recording = controller;
        state.maintenance = maintenance;
        state.commands = std::make_shared<CommandRunner>(maintenance, folder.path() / "tmp", testsupport::testEnv());
        // The cell is still empty at this point and gets the delegate on the next line, so the
        // live parts have to look into it when they are called. It holds a weak pointer, so the
        // bulk side does not keep the delegate alive.
        bulk = AppBulkMeetings::make(AppBulkMeetings::live(cell, harness.main, harness.defaults()));
        *cell = harness.delegate;
        bulk->bind(state);
    }
    // A test that stopped at a failed assertion may leave a box open or a tool running. The boxes
    // are closed, and the processes are waited for while the launcher and the folder they use
    // still exist.
    ~LiveBulkFixture() {
        for (QMessageBox* box : shownPrompts()) box->close();
        harness.runUntil([this] { return maintenance->runningPIDs().empty(); });
    }
    LiveBulkFixture(const LiveBulkFixture&) = delete;
    LiveBulkFixture& operator=(const LiveBulkFixture&) = delete;

    // Exists in memory alone: "A" gets the path `Sessions/A.auren`, but no such folder is made, as
    // the fake tool just writes down what it was given.
    SessionSummary session(const std::string& id) const {
        SessionSummary meeting;
        meeting.id = id;
        meeting.name = "Design review " + id;
        meeting.directory = folder.path() / "Sessions" / (id + ".auren");
        return meeting;
    }
    // Shows the section first, because `existingController` returns what is already there. The
    // result is null if the section has no Meetings pane, so callers check it.
    MeetingsPane* pane() {
        harness.delegate->mainWindowController().show(MainSection::meetings, false);
        return dynamic_cast<MeetingsPane*>(harness.delegate->mainWindow()->existingController(MainSection::meetings));
    }
};

TEST(AppBulkMeetingsLive, ThePanesBulkDeleteAsksAndRunsEachMeetingThroughTheTool) {
    LiveBulkFixture fixture;
    MeetingsPane* const pane = fixture.pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->onBulkDelete);
    // The two answers make both meetings targets: the first condition holds for all of them, the
    // second for none.
    const MeetingBulkPlan plan(
        MeetingBulkAction::deleteAudio, {fixture.session("A"), fixture.session("B")},
        [](const SessionSummary&) { return true; }, [](const SessionSummary&) { return false; });
    // Arranged before the call, since the question is asked and answered inside it; `asked` has
    // its value as soon as the callback returns.
    const auto asked = answerNextQuestion("Delete Audio");
    pane->onBulkDelete(MeetingsPaneAction::deleteAudio, plan);
    ASSERT_TRUE(asked->has_value());
    EXPECT_EQ((*asked)->text, "Delete the audio of 2 meetings?");
    EXPECT_EQ((*asked)->buttons, (std::vector<std::string>{"Delete Audio", "Cancel"}));
    EXPECT_TRUE(fixture.harness.delegate->meetings().bulkRun);
    ASSERT_TRUE(fixture.harness.runUntil([&] {
        // Waits for the end of the run and of its processes, so the recorded calls are complete.
        return !fixture.harness.delegate->meetings().bulkRun && fixture.maintenance->runningPIDs().empty();
    }));
    // One run of the tool per meeting, in the plan's order, each naming the meeting by its folder.
    const std::vector<std::vector<std::string>> expected{
        {"session", "delete", fixture.session("A").directory.string(), "--audio-only", "--yes", "--json"},
        {"session", "delete", fixture.session("B").directory.string(), "--audio-only", "--yes", "--json"}};
    EXPECT_EQ(fixture.tool.calls(), expected);
    // Both meetings were let go at the end; one left marked would stay closed to later actions.
    EXPECT_TRUE(fixture.controller->uses().sessionsInUse().empty());
    EXPECT_TRUE(shownPrompts().empty());
}

TEST(AppBulkMeetingsLive, TheMoveToTheTrashQuestionOffersTheForgetBoxAndCancelLeavesEverything) {
    LiveBulkFixture fixture;
    MeetingsPane* const pane = fixture.pane();
    ASSERT_NE(pane, nullptr);
    const MeetingBulkPlan plan(
        MeetingBulkAction::deleteMeeting, {fixture.session("A"), fixture.session("B")},
        [](const SessionSummary&) { return true; }, [](const SessionSummary&) { return false; });
    const auto asked = answerNextQuestion("Cancel");
    pane->onBulkDelete(MeetingsPaneAction::deleteMeeting, plan);
    ASSERT_TRUE(asked->has_value());
    EXPECT_EQ((*asked)->text, "Delete 2 meetings?");
    EXPECT_EQ((*asked)->informative, plan.confirmationText());
    EXPECT_EQ((*asked)->buttons, (std::vector<std::string>{"Move to Trash", "Cancel"}));
    EXPECT_EQ((*asked)->checkBox, "Also forget voice samples learned from these meetings");
    // Cancel has to come before anything is marked or started, so neither a run nor a use exists
    // when the callback returns.
    EXPECT_FALSE(fixture.harness.delegate->meetings().bulkRun);
    EXPECT_TRUE(fixture.controller->uses().sessionsInUse().empty());
    fixture.harness.runUntil([] { return true; });
    EXPECT_TRUE(fixture.tool.calls().empty());
}

TEST(AppBulkMeetingsLive, ThePanesRenameRunsTheToolForTheMeetingsFolder) {
    LiveBulkFixture fixture;
    MeetingsPane* const pane = fixture.pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->renames->runRename);
    // Nothing on standard output, exit code 1, and a single line on the error stream.
    fixture.tool.willPrint("", 1, "Error: The folder is not a meeting.\n");
    pane->renames->runRename(fixture.session("A"), MeetingRenameRequest::generated());
    // An empty process list is not enough, because it is also empty before the tool starts. A
    // recorded call proves that it ran.
    ASSERT_TRUE(fixture.harness.runUntil([&] { return fixture.maintenance->runningPIDs().empty() && !fixture.tool.calls().empty(); }));
    // Reads the raw lines, because the rename passes a "--" of its own and the fake ends its
    // record of a run with the same word. The last "--" expected below is that end line.
    std::ifstream lines(fixture.folder.path() / "calls");
    std::vector<std::string> words;
    for (std::string line; std::getline(lines, line);) words.push_back(line);
    EXPECT_EQ(words, (std::vector<std::string>{"session", "rename", "--generated", "--json", "--expect-id", "A", "--",
                                               fixture.session("A").directory.string(), "--"}));
    // The failure is told on the main window, with the tool's last error line.
    QMessageBox* alert = nullptr;
    // The alert may come some time after the process has ended, so it needs a wait of its own.
    // Hidden boxes and boxes with another object name are passed over.
    ASSERT_TRUE(fixture.harness.runUntil([&] {
        for (QMessageBox* box : fixture.harness.delegate->mainWindow()->window()->findChildren<QMessageBox*>()) {
            if (box->isVisible() && box->objectName() == MeetingRenaming::alertName) alert = box;
        }
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text().toStdString(), "Murmel could not rename \u201CDesign review A\u201D.");
    // The tool's line without its "Error: " start and its line break.
    EXPECT_EQ(alert->informativeText().toStdString(), "The folder is not a meeting.");
    alert->close();
}

}  // namespace AppBulkMeetingsLiveTests
}  // namespace auren
