/*
 * Checks the status menu as a list built from one request. The first test flattens the items to
 * strings, so order, separators and disabled lines compare in one step; the second runs the
 * actions the request supplied. Which entries appear depends on the callbacks that are set and on
 * the dictation state.
 */
#include "AurenAppModel/StatusItem/StatusMenu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace auren {
namespace StatusMenuTests {

// The titles in order, "-" for a separator, "(...)" around a disabled line.
std::vector<std::string> titles(const std::vector<StatusMenuItem>& items) {
    std::vector<std::string> shown;
    for (const StatusMenuItem& item : items) {
        // A separator is told by its flag before the title is looked at.
        if (item.separator) {
            shown.push_back("-");
        } else {
            shown.push_back(item.enabled ? item.title : "(" + item.title + ")");
        }
    }
    return shown;
}

TEST(StatusMenu, TheIdleMenuOffersAMeetingStartAndTheDictationSwitch) {
    const auto nothing = [] {};
    struct Case {
        const char* name;
        std::vector<StatusMenuItem> meetingItems;
        bool canStart;
        bool canSwitch;
        bool on;
        std::vector<std::string> expected;
    };
    // The start item comes first, followed by the caller's meeting items, which bring their own
    // divider. The menu adds a separator after the start item only if there are no meeting items,
    // so "idle with a notice" has one there, not two. With neither, the menu begins at the status
    // line.
    const std::vector<Case> cases{
        {"idle, dictation off", {}, true, true, false,
         {"Start Recording\u2026", "-", "(Off)", "Turn On Dictation", "Open Murmel", "-", "Quit Murmel"}},
        {"idle, dictation on", {}, true, true, true,
         {"Start Recording\u2026", "-", "Turn Off Dictation", "Open Murmel", "-", "Quit Murmel"}},
        {"idle with a notice", {StatusMenuItem::line("Saved Sync."), StatusMenuItem::divider()}, true, true, false,
         {"Start Recording\u2026", "(Saved Sync.)", "-", "(Off)", "Turn On Dictation", "Open Murmel", "-",
          "Quit Murmel"}},
        {"recording", {StatusMenuItem::line("Recording"), StatusMenuItem::divider()}, false, true, false,
         {"(Recording)", "-", "(Off)", "Turn On Dictation", "Open Murmel", "-", "Quit Murmel"}},
        {"no meetings, dictation being switched on", {}, false, false, false,
         {"(Off)", "Open Murmel", "-", "Quit Murmel"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The status line is requested exactly when dictation is off, which is why "(Off)" is
        // missing from the one case with dictation on.
        const StatusMenuRequest request{
            .meetingItems = item.meetingItems,
            .showsStatusLine = !item.on,
            .message = "Off",
            .startMeeting = item.canStart ? std::function<void()>(nothing) : std::function<void()>(),
            .switchDictation = item.canSwitch ? std::function<void()>(nothing) : std::function<void()>(),
            .dictationOn = item.on,
            .openMainWindow = nothing,
            .quit = nothing,
        };
        EXPECT_EQ(titles(StatusMenu::items(request)), item.expected);
    }
}

TEST(StatusMenu, TheStartAndSwitchItemsRunTheirActions) {
    int started = 0;
    int switched = 0;
    // The request leaves its other callbacks unset, so only the two counted actions are run below.
    const std::vector<StatusMenuItem> items = StatusMenu::items(StatusMenuRequest{
        .startMeeting = [&started] { ++started; },
        .switchDictation = [&switched] { ++switched; },
    });
    for (const StatusMenuItem& item : items) {
        // Items are picked by title before the call, since calling an empty std::function throws.
        if (item.title == StatusMenu::startMeetingTitle || item.title == StatusMenu::turnOnTitle) item.action();
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(switched, 1);
}

}  // namespace StatusMenuTests
}  // namespace auren
