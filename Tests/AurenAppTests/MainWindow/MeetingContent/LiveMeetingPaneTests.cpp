/*
 * Clicks stop and pause in the live header and checks that the pane hands each command to its
 * owner's callback together with the session ID, then asks for the header again. The fixture
 * supplies the meeting and the pane's request, and the test puts in its own header callback that
 * counts its calls, so the refresh can be measured.
 */
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingHeaderBar.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenAppTests/MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {
namespace LiveMeetingPaneTests {

using apptests::MeetingsPaneFixture;

TEST(LiveMeetingPane, TheViewsRecordingButtonsReachTheOwnerWithTheSessionAndTheHeaderIsAskedAgain) {
    MeetingsPaneFixture fixture;
    fixture.meeting("meeting-1", "Standup", apptests::paneHour);
    int headers = 0;
    MeetingsPane::Request request = fixture.request();
    request.liveHeader = [&headers](const std::string& sessionID, const std::optional<SessionSummary>&) {
        ++headers;
        MeetingRecordingControls controls;
        controls.sessionID = sessionID;
        controls.stop = MeetingRecordingControls::Stop::stopAndSave;
        // Both buttons have to be enabled, because click() on a disabled QPushButton emits nothing
        // and the list of sent commands would stay empty.
        controls.stopEnabled = true;
        controls.pause = MeetingRecordingControls::Pause::pause;
        controls.pauseEnabled = true;
        return LiveMeetingHeader{"Standup", LiveMeetingPhase::recording, "0:00:12", controls};
    };
    MeetingsPane pane(std::move(request));
    std::vector<std::pair<MeetingRecordingCommand, std::string>> sent;
    pane.onRecordingCommand = [&sent](MeetingRecordingCommand command, const std::string& sessionID) {
        sent.emplace_back(command, sessionID);
    };
    pane.navigation().showLive("meeting-1", SessionPaths::folder("meeting-1", fixture.root()));
    LiveMeetingView* live = pane.navigation().live();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->header().phase, LiveMeetingPhase::recording);
    EXPECT_EQ(live->headerBar()->statusLabel()->text().toStdString(), "0:00:12");

    // Showing the live view has already asked for the header, so the count is taken here and only
    // its growth is compared: two clicks, two more calls.
    const int asked = headers;
    live->headerBar()->stopButton()->click();
    live->headerBar()->pauseButton()->click();
    EXPECT_EQ(sent, (std::vector<std::pair<MeetingRecordingCommand, std::string>>{
                        {MeetingRecordingCommand::stop, "meeting-1"}, {MeetingRecordingCommand::pause, "meeting-1"}}));
    EXPECT_EQ(headers, asked + 2) << "each command refreshes the header";
    // Work still queued on the main executor runs while the pane and the fixture are alive.
    fixture.main().runUntilIdle();
}

}  // namespace LiveMeetingPaneTests
}  // namespace auren
