/*
 * Runs the app delegate's meeting commands end to end, with a shell script standing in for the
 * command line tool. The fixture launches a delegate, then puts its own controller, launcher and
 * command runner into the delegate's meeting state. Each test starts an action through the pane or
 * the delegate, turns the event loop until an alert shows or the meeting's use ends, and compares
 * the texts, the use registry and the arguments the script recorded. What the script prints has to
 * be set before the action starts, and so does the answer to a modal question.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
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
namespace AppMeetingCommandsTests {

using apptests::answerNextQuestion;
using apptests::shownPrompts;

// A launched delegate whose meeting side is a real controller over a
// temporary sessions folder, with the fake tool as its launcher and a
// command runner over a private folder of its own.
struct AppCommandsFixture {
    // Declaration order matters: `tool` is built from `folder.path()`, and members go in reverse,
    // so the fixture drops its controller and launcher before the folder and the harness.
    apptests::DelegateSettingsHarness harness{"meeting-commands"};
    testsupport::TemporaryFolder folder;
    apptests::FakeMurmel tool{folder.path()};
    // Read through `this` each time the controller asks, so a test can change it after
    // construction. That captured pointer also ties the controller to this one fixture object,
    // which must not be copied.
    bool labelsReady = true;
    std::shared_ptr<MaintenanceLauncher> maintenance;
    std::shared_ptr<MeetingController> controller;

    AppCommandsFixture() {
        tool.write();
        std::filesystem::create_directories(folder.path() / "Sessions");
        std::filesystem::create_directories(folder.path() / "tmp");
        std::filesystem::permissions(folder.path() / "tmp", std::filesystem::perms::owner_all);
        harness.launch();
        MeetingControllerSetup setup{.main = harness.main, .timer = harness.timer, .root = folder.path() / "Sessions",
                                     .env = testsupport::testEnv()};
        setup.launcher = std::make_shared<apptests::NoRecorderLauncher>();
        setup.labelsReady = [this](const std::filesystem::path&) { return labelsReady; };
        controller = MeetingController::make(std::move(setup));
        maintenance = MaintenanceLauncher::make(tool.path(), harness.main, harness.workers.timer());
        // A reference into the delegate, so these assignments replace what its commands work with.
        // The runner gets the same launcher the fixture keeps, which is the one the destructor
        // waits on.
        MeetingAppState& state = harness.delegate->meetings();
        state.controller = controller;
        state.recording = controller;
        state.maintenance = maintenance;
        state.commands = std::make_shared<CommandRunner>(maintenance, folder.path() / "tmp", testsupport::testEnv());
    }
    // Runs before any member is destroyed, so the script and its folder still exist while a last
    // run ends. Closing the boxes first keeps a prompt left by a failed test from showing up in
    // the next one's `shownPrompts()`.
    ~AppCommandsFixture() {
        for (QMessageBox* box : shownPrompts()) box->close();
        harness.runUntil([this] { return maintenance->runningPIDs().empty(); });
    }
    AppCommandsFixture(const AppCommandsFixture&) = delete;
    AppCommandsFixture& operator=(const AppCommandsFixture&) = delete;

    // Built anew on each call with the same values. The meeting's folder is only a path here: the
    // constructor makes "Sessions" but nothing inside it.
    SessionSummary session() const {
        SessionSummary meeting;
        meeting.id = "7A1F-SESSION";
        meeting.name = "Design review";
        meeting.directory = folder.path() / "Sessions" / "Design review.auren";
        return meeting;
    }

    // The Meetings pane the delegate made in its main window.
    MeetingsPane* pane() {
        // The section is shown first because the lookup below asks for an existing controller. A
        // missing one or one of another type gives null.
        harness.delegate->mainWindowController().show(MainSection::meetings, false);
        return dynamic_cast<MeetingsPane*>(harness.delegate->mainWindow()->existingController(MainSection::meetings));
    }

    // The first alert once one shows, read and closed.
    std::optional<std::pair<std::string, std::string>> takeAlert() {
        // Nothing when the wait ends without a box, so callers assert on the result before reading
        // it.
        if (!harness.runUntil([] { return !shownPrompts().empty(); })) return std::nullopt;
        QMessageBox* const box = shownPrompts().front();
        std::pair<std::string, std::string> texts{box->text().toStdString(), box->informativeText().toStdString()};
        box->close();
        return texts;
    }
};

TEST(AppMeetingCommands, ThePanesActionRunsThroughTheControllerAndTellsItsAnswer) {
    // The script prints the same summary and exits with 0 in both rounds, so only `labelsReady`
    // can change the headline.
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "labels ready" : "labels not ready");
        // A new fixture each round, because the script appends to its "calls" file and the count
        // below expects a single run.
        AppCommandsFixture fixture;
        fixture.labelsReady = ready;
        fixture.tool.willPrint(R"({"summary": "Labelled 2 speakers.", "runID": "R4"})", 0);
        MeetingsPane* const pane = fixture.pane();
        ASSERT_NE(pane, nullptr);
        pane->request().perform(MeetingsPaneAction::labelSpeakers, fixture.session());
        // The meeting is in use in the controller's registry while it runs.
        EXPECT_EQ(fixture.controller->uses().use(fixture.session().id), "Labelling speakers\u2026");
        const auto shown = fixture.takeAlert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->first, ready ? "Labelled the speakers of \u201CDesign review\u201D."
                                      : "The speakers of \u201CDesign review\u201D were not labelled.");
        EXPECT_EQ(shown->second, "Labelled 2 speakers.");
        EXPECT_FALSE(fixture.controller->uses().use(fixture.session().id));
        ASSERT_EQ(fixture.tool.calls().size(), 1U);
        // The script writes "session", "diarize", the folder, "--json" and a closing "--", one a
        // line. Only a line that is exactly "--" ends a run, so this reads back as one run of four
        // words.
        EXPECT_EQ(fixture.tool.calls()[0],
                  (std::vector<std::string>{"session", "diarize", fixture.session().directory.string(), "--json"}));
    }
}

TEST(AppMeetingCommands, VoiceSamplesAreForgottenInThePeopleStoreBeforeTheMeetingGoes) {
    {
        SCOPED_TRACE("the store works");
        AppCommandsFixture fixture;
        fixture.tool.willPrint(R"({"summary": "Moved to the Trash."})", 0);
        // Set up before the action, since its timer has to click while the modal question is open.
        // `asked` is filled in at that click, so it can be checked as soon as the action returns.
        const auto asked = answerNextQuestion("Move to Trash", true);
        fixture.harness.delegate->meetingCommands().performMeetingAction(MeetingsPaneAction::deleteMeeting,
                                                                          fixture.session());
        ASSERT_TRUE(asked->has_value());
        // Success is awaited through the end of the meeting's use, not through an alert.
        ASSERT_TRUE(fixture.harness.runUntil([&] { return !fixture.controller->uses().use(fixture.session().id); }));
        ASSERT_EQ(fixture.tool.calls().size(), 1U);
        EXPECT_EQ(fixture.tool.calls()[0],
                  (std::vector<std::string>{"session", "delete", fixture.session().directory.string(), "--yes", "--json"}));
    }
    {
        SCOPED_TRACE("the store cannot be used");
        AppCommandsFixture fixture;
        // A plain file takes the name "Speakers", so no folder can be opened or made there. The
        // temporary stream closes at the end of the statement, so the file is in place before the
        // action.
        std::ofstream(fixture.harness.support / "Speakers") << "not a folder";
        fixture.tool.willPrint(R"({"summary": "Moved to the Trash."})", 0);
        // The result can be dropped, as the timer's lambda keeps its own copy of the pointer.
        answerNextQuestion("Move to Trash", true);
        fixture.harness.delegate->meetingCommands().performMeetingAction(MeetingsPaneAction::deleteMeeting,
                                                                          fixture.session());
        const auto shown = fixture.takeAlert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->first, "Murmel could not forget the voice samples learned from \u201CDesign review\u201D.");
        // Searching back from position 0 can match only at the start, so this checks the prefix
        // and leaves the reason after it open.
        EXPECT_EQ(shown->second.rfind("The meeting was not moved to the Trash. ", 0), 0U) << shown->second;
        // With no run the "calls" file is never made, which reads as an empty list. The script was
        // ready to succeed, so an empty list means the command stopped before launching it.
        EXPECT_TRUE(fixture.tool.calls().empty());
        EXPECT_FALSE(fixture.controller->uses().use(fixture.session().id));
    }
}

TEST(AppMeetingCommands, WithoutTheToolTheActionDoesNothing) {
    AppCommandsFixture fixture;
    // Clears only the delegate's reference. The fixture still holds the launcher, which its
    // destructor needs.
    fixture.harness.delegate->meetings().maintenance.reset();
    fixture.harness.delegate->meetingCommands().performMeetingAction(MeetingsPaneAction::labelSpeakers,
                                                                      fixture.session());
    fixture.harness.runUntil([] { return true; });
    EXPECT_FALSE(fixture.controller->uses().use(fixture.session().id));
    EXPECT_TRUE(shownPrompts().empty());
    EXPECT_TRUE(fixture.tool.calls().empty());
}

}  // namespace AppMeetingCommandsTests
}  // namespace auren
