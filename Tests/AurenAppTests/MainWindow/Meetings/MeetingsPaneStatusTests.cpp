/*
 * Checks what the meetings pane tells around its list: the status label's text, which files count
 * as an export, and when the start button can be used. A test stores meetings through the fixture,
 * shows the pane, lets its reads settle and then compares texts, button states or drawn colours.
 * Hooks that a read or the first show depends on are set before that step, while row edits made
 * later need a refresh before the pane shows them.
 */
#include <QColor>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppTests/MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "DrawnColour.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren {
namespace MeetingsPaneStatusTests {

using apptests::MeetingsPaneFixture;
using apptests::paneHour;

const std::string idA = "00000000-0000-4000-8000-0000000000A1";
const std::string idB = "00000000-0000-4000-8000-0000000000B1";
const std::string staleNote =
    "The transcript files are out of date; choose Update Transcript Files from the \u00B7\u00B7\u00B7 at the top of "
    "the Meetings section.";

std::string status(MeetingsPane& pane) { return pane.views().statusLabel->text().toStdString(); }

TEST(MeetingsPaneStatus, TwoSelectedMeetingsDuringABulkRunShowTheBulkTextThenTheSelection) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    fixture.meeting(idB, "Retro", 2 * paneHour);
    fixture.showAndSettle();
    fixture.selectIDs({idA, idB});
    // The field is assigned directly, so updateButtons has to follow to rebuild the label. Both
    // texts are then joined by one space, the bulk text first.
    fixture.pane().bulkStatus = "Deleting 2 meetings\u2026";
    fixture.pane().updateButtons();
    EXPECT_EQ(status(fixture.pane()),
              "Deleting 2 meetings\u2026 " + MeetingSelection::summary(fixture.pane().selectedSessions()));
}

TEST(MeetingsPaneStatus, TheOutOfDateNoteWaitsUntilTheAppNoLongerUsesTheMeeting) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    // The cache is replaced before the first show and answers stale for every meeting, so the test
    // needs no outdated transcript files on disk.
    fixture.pane().listState().filesCache = std::make_shared<TranscriptFilesCache>(TranscriptFilesCache::Dependencies{
        .filesState = [](const std::filesystem::path&, const std::string&, const std::optional<std::string>&) {
            return SessionExports::FilesState::stale;
        },
    });
    fixture.showAndSettle();
    // Stops the test here if the pane did not learn of the stale files; otherwise a missing note
    // below could have two causes.
    ASSERT_TRUE(fixture.pane().staleFiles().contains(idA));
    fixture.selectIDs({idA});
    EXPECT_NE(status(fixture.pane()).find(staleNote), std::string::npos);

    // The whole label is compared, not searched, so any remainder of the note would fail as well.
    fixture.pane().setRunning({{idA, "Renaming\u2026"}});
    EXPECT_EQ(status(fixture.pane()), "Renaming\u2026") << "no note while the meeting is in use";

    // An empty map ends the use. The test asks for no refresh in between, yet the note has to
    // return.
    fixture.pane().setRunning({});
    EXPECT_NE(status(fixture.pane()).find(staleNote), std::string::npos) << "the note is back once the use ends";
}

TEST(MeetingsPaneStatus, OnlyARegularMarkdownExportCountsAsAnExport) {
    enum class Export { file, link, none };
    struct Case {
        const char* name;
        Export kind;
        bool opens;
    };
    const std::vector<Case> cases{
        {"a regular file", Export::file, true},
        {"a symbolic link to a regular file", Export::link, false},
        {"no export", Export::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingsPaneFixture fixture;
        const std::filesystem::path folder = fixture.meeting(idA, "Standup", paneHour);
        const std::filesystem::path exports = folder / "exports";
        // The folder is made in all three cases, so "no export" means an empty exports folder, not
        // a missing one.
        std::filesystem::create_directories(exports);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the pane reads it.
        if (c.kind == Export::file) std::ofstream(exports / "transcript.md") << "# Standup\n";
        if (c.kind == Export::link) {
            // The link's target is a real file with the same text, so the link resolves. A check
            // that followed links would take it for a regular file and enable the action.
            std::ofstream(folder / "elsewhere.md") << "# Standup\n";
            std::filesystem::create_symlink(folder / "elsewhere.md", exports / "transcript.md");
        }
        fixture.showAndSettle();
        const auto meeting = fixture.pane().sessions().front();
        EXPECT_EQ(fixture.pane().enabledActions(meeting).contains(MeetingActionPolicy::Action::openTranscript),
                  c.opens);
    }
}

TEST(MeetingsPaneStatus, TheStartButtonNeedsAWayToStartARecording) {
    for (const bool canStart : {true, false}) {
        SCOPED_TRACE(canStart ? "with a way to start" : "without one");
        MeetingsPaneFixture fixture;
        fixture.meeting(idA, "Standup", paneHour);
        // An empty handler is enough: the button depends on one being set, not on what it does.
        if (canStart) fixture.pane().listState().onStartRecording = [] {};
        fixture.showAndSettle();
        EXPECT_FALSE(fixture.pane().views().startButton->isHidden());
        EXPECT_EQ(fixture.pane().views().startButton->isEnabled(), canStart);
        EXPECT_EQ(fixture.pane().canStartRecording(), canStart);
    }
}

// While a listed meeting records without the app following it, the start
// button is drawn as a disabled button, not in the accent colour, and its
// tool tip says which meeting records; once the recorder is gone it is the
// accent button again, without the reason.
TEST(MeetingsPaneStatus, WhileAMeetingRecordsTheStartButtonIsGreyedAndSaysWhy) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    fixture.pane().listState().onStartRecording = [] {};
    fixture.showAndSettle();
    QPushButton& start = *fixture.pane().views().startButton;
    ASSERT_TRUE(start.isEnabled());
    // The accent colour is sampled while the button is enabled, as the baseline for the greyed
    // one.
    const QColor accent = apptests::drawnColour(start);
    EXPECT_FALSE(start.toolTip().contains(QStringLiteral("is recording")));

    fixture.editRows([](std::vector<SessionSummary>& rows) {
        for (auto& row : rows) {
            row.state = SessionState::recording;
            row.liveness = RecorderLiveness::capturing;
        }
    });
    // The edited rows reach the pane only through a new read.
    fixture.refreshAndSettle();
    EXPECT_FALSE(start.isEnabled());
    EXPECT_EQ(start.toolTip().toStdString(),
              "\u201CStandup\u201D is recording in another process: stop it there, or with murmel record stop " + idA +
                  ", to start another meeting.");
    EXPECT_EQ(start.accessibleDescription(), start.toolTip());
    const QColor greyed = apptests::drawnColour(start);
    // Adds the changes in red and blue. Changes of 25 and 20 give 45 and pass; 20 and 20 give
    // exactly 40 and fail.
    EXPECT_GT(std::abs(greyed.blue() - accent.blue()) + std::abs(greyed.red() - accent.red()), 40)
        << "the disabled button is drawn like the enabled one";

    fixture.editRows([](std::vector<SessionSummary>& rows) {
        for (auto& row : rows) row.liveness = RecorderLiveness::exited;
    });
    fixture.refreshAndSettle();
    EXPECT_TRUE(start.isEnabled());
    EXPECT_FALSE(start.toolTip().contains(QStringLiteral("is recording")));
    EXPECT_TRUE(start.accessibleDescription().isEmpty());
}

}  // namespace MeetingsPaneStatusTests
}  // namespace auren
