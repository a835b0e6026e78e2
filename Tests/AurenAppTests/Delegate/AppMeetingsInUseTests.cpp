#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Delegate/NoRecorderLauncher.hpp"

namespace auren {
namespace AppMeetingsInUseTests {

// A meeting marked in use by any of the app's operations (a command, a
// transcript file, a background job) shows as such in the Meetings list, and
// stops showing once the mark goes, without the list being made again.
TEST(AppMeetingsInUse, TheMeetingsListFollowsTheControllersMarks) {
    apptests::DelegateSettingsHarness harness("meetings-in-use");
    testsupport::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "Sessions");
    std::shared_ptr<MeetingController> controller;
    harness.makeMeetings = [&](std::function<void()> onChange) {
        // As the app's own meeting side is made: the controller tells the
        // function the delegate fills.
        const auto inUseChanged = std::make_shared<std::function<void()>>();
        MeetingControllerSetup setup{.main = harness.main, .timer = harness.timer, .root = folder.path() / "Sessions",
                                     .env = testsupport::testEnv()};
        setup.launcher = std::make_shared<apptests::NoRecorderLauncher>();
        setup.onChange = [onChange = std::move(onChange)](const MeetingState&) { onChange(); };
        setup.onSessionsInUseChanged = [inUseChanged] {
            if (*inUseChanged) (*inUseChanged)();
        };
        controller = MeetingController::make(std::move(setup));
        MeetingAppState made{.controller = controller, .recording = controller, .notice = std::nullopt};
        made.sessionsInUseChanged = inUseChanged;
        return made;
    };
    harness.launch();
    ASSERT_NE(controller, nullptr) << "the launch sets the meeting side up";
    harness.delegate->mainWindowController().show(MainSection::meetings, false);
    auto* const pane =
        dynamic_cast<MeetingsPane*>(harness.delegate->mainWindow()->existingController(MainSection::meetings));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->work().running.empty());

    ASSERT_TRUE(controller->uses().beginUsing("5B2C-SESSION", "Deleting\u2026"));
    EXPECT_TRUE(pane->work().running.empty()) << "told after the marking call, not inside it";
    ASSERT_TRUE(harness.runUntil([&] { return pane->work().running.contains("5B2C-SESSION"); }));
    EXPECT_EQ(pane->work().running.at("5B2C-SESSION"), "Deleting\u2026");

    controller->uses().endUsing("5B2C-SESSION");
    ASSERT_TRUE(harness.runUntil([&] { return pane->work().running.empty(); }));
}

}  // namespace AppMeetingsInUseTests
}  // namespace auren
