/*
 * Checks that the transcript files of the Meetings pane claim meetings in the controller's
 * registry and follow the section on show. The fixture launches a delegate, builds a real
 * controller over a temporary folder and hands it over before the pane is asked for. The test then
 * opens a preview, starts a clean-up and leaves the section, looking at the window and the
 * registry after each step.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QMessageBox>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptFiles.hpp"
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptPreviewWindow.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Delegate/NoRecorderLauncher.hpp"

namespace auren {
namespace AppTranscriptFilesTests {

// A launched delegate whose meeting side is a real controller over a
// temporary sessions folder.
struct AppFilesFixture {
    // Members are destroyed in reverse order, so the fixture lets go of its controller before the
    // folder and the harness go.
    apptests::DelegateSettingsHarness harness{"transcript-files"};
    testsupport::TemporaryFolder folder;
    std::shared_ptr<MeetingController> controller;

    AppFilesFixture() {
        std::filesystem::create_directories(folder.path() / "Sessions");
        harness.launch();
        // The controller gets the harness's own main queue and timer, so running the harness also
        // drives the controller's work.
        MeetingControllerSetup setup{.main = harness.main, .timer = harness.timer, .root = folder.path() / "Sessions",
                                     .env = testsupport::testEnv()};
        setup.launcher = std::make_shared<apptests::NoRecorderLauncher>();
        controller = MeetingController::make(std::move(setup));
        harness.delegate->meetings().controller = controller;
        harness.delegate->meetings().recording = controller;
    }

    // Shows the section first, so that the window has a controller to return. The cast gives null
    // for a controller of another type, which the test checks.
    MeetingsPane* pane() {
        harness.delegate->mainWindowController().show(MainSection::meetings, false);
        return dynamic_cast<MeetingsPane*>(harness.delegate->mainWindow()->existingController(MainSection::meetings));
    }
};

TEST(AppTranscriptFiles, TheMeetingsPaneCarriesTheTranscriptFilesClaimingInTheControllersRegistry) {
    AppFilesFixture fixture;
    MeetingsPane* const pane = fixture.pane();
    ASSERT_NE(pane, nullptr);
    TranscriptFiles* const files = TranscriptFiles::of(*pane);
    ASSERT_NE(files, nullptr) << "the app's Meetings pane has its transcript files";

    // A meeting with a Markdown transcript file, shown while the section shows.
    SessionSummary meeting;
    meeting.id = "5B2C-SESSION";
    meeting.name = "Design review";
    meeting.directory = fixture.folder.path() / "Sessions" / "Design review.auren";
    std::filesystem::create_directories(meeting.directory / "exports");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the preview opens it.
    std::ofstream(meeting.directory / "exports" / "transcript.md") << "# Design review\n";
    files->preview(meeting);
    ASSERT_NE(files->previewWindow(), nullptr);
    EXPECT_TRUE(files->previewWindow()->isVisible());

    // A clean-up holds the meeting in the controller's registry until it
    // comes back.
    files->cleanUp(meeting);
    // Compared before the loop runs again: the claim has to be made within cleanUp itself, leaving
    // no gap in which something else could take the meeting.
    EXPECT_EQ(fixture.controller->uses().use(meeting.id), "Cleaning up\u2026");
    ASSERT_TRUE(fixture.harness.runUntil([&] { return files->working() == 0; }));
    EXPECT_FALSE(fixture.controller->uses().use(meeting.id));

    // Leaving the section hides the preview.
    fixture.harness.delegate->mainWindowController().show(MainSection::people, false);
    EXPECT_FALSE(files->previewWindow()->isVisible());
    // Closes message boxes still attached to the window, so that none stays open after the test.
    for (QMessageBox* box : pane->window()->findChildren<QMessageBox*>()) box->close();
}

}  // namespace AppTranscriptFilesTests
}  // namespace auren
