/*
 * Builds the tray menu in display order, starting from a copy of the meeting items and appending
 * to it, and picks the icon's tool tip. Start, switch and read-aloud items appear when their
 * callback or value is set, while cancel and the copy items follow flags.
 */
#include "AurenAppModel/StatusItem/StatusMenu.hpp"

namespace auren::StatusMenu {

std::vector<StatusMenuItem> items(const StatusMenuRequest& request) {
    std::vector<StatusMenuItem> made = request.meetingItems;
    const auto add = [&made](const char* title, const std::function<void()>& action, std::string shortcut = {}) {
        made.push_back(StatusMenuItem{title, true, std::move(shortcut), action, false});
    };
    if (request.startMeeting) {
        // Above the notice; the meeting items end with their own separator.
        const bool alone = made.empty();
        // `alone` is read before this insertion, after which the list is never empty. Without
        // meeting items the start item needs the divider added below; with them, a second one
        // would be doubled.
        made.insert(made.begin(), StatusMenuItem{startMeetingTitle, true, {}, request.startMeeting, false});
        if (alone) made.push_back(StatusMenuItem::divider());
    }
    if (request.showsStatusLine) made.push_back(StatusMenuItem::line(request.message));
    if (request.switchDictation) add(request.dictationOn ? turnOffTitle : turnOnTitle, request.switchDictation);
    if (request.busy) add(cancelTitle, request.cancelDictation);
    if (request.hasResult) add(copyResultTitle, request.copyResult);
    if (request.hasOriginal) add(copyOriginalTitle, request.copyOriginal);
    // Taken over unchanged, so its own title, enabled state and action apply.
    if (request.readAloudItem) made.push_back(*request.readAloudItem);
    add(openTitle, request.openMainWindow, openShortcut);
    made.push_back(StatusMenuItem::divider());
    add(quitTitle, request.quit);
    return made;
}

std::string toolTip(const std::optional<std::string>& meetingToolTip, const std::string& message) {
    // Presence decides, not content: an empty meeting tool tip is returned as it is.
    if (meetingToolTip) return *meetingToolTip;
    return "Murmel \u2014 " + message;
}

}  // namespace auren::StatusMenu
