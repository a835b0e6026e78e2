#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// One item of the status menu: a title with its key equivalent (Qt's
// portable text, "Ctrl+0"; empty for none), whether it can be chosen and what
// choosing it does; or a separator. A line may be indented by levels and
// carry a tool tip of its own.
struct StatusMenuItem {
    std::string title;
    bool enabled = true;
    std::string shortcut;
    std::function<void()> action;
    bool separator = false;
    int indent = 0;
    std::string toolTip{};

    static StatusMenuItem line(std::string title) { return StatusMenuItem{std::move(title), false, {}, {}, false}; }
    static StatusMenuItem divider() { return StatusMenuItem{{}, false, {}, {}, true}; }
};

// What the status menu is built from: the state it shows and the actions of
// its items. The meeting items and the read-aloud item are the other sides'
// (absent, none).
struct StatusMenuRequest {
    std::vector<StatusMenuItem> meetingItems;
    // Dictation is not plainly on and idle: the status line is shown.
    bool showsStatusLine = false;
    std::string message;
    // A dictation runs: "Cancel Dictation".
    bool busy = false;
    // The kept result's text and original (as heard) are not empty.
    bool hasResult = false;
    bool hasOriginal = false;
    std::optional<StatusMenuItem> readAloudItem;
    // Opens the New Meeting Recording panel; empty while a meeting starts,
    // records or is saved, or when meetings cannot be recorded (no start
    // item).
    std::function<void()> startMeeting;
    // Switches dictation on or off as Settings does; empty: no switch item.
    std::function<void()> switchDictation;
    // Dictation is on: the switch turns it off.
    bool dictationOn = false;
    std::function<void()> cancelDictation;
    std::function<void()> copyResult;
    std::function<void()> copyOriginal;
    std::function<void()> openMainWindow;
    std::function<void()> quit;
};

namespace StatusMenu {

inline constexpr const char* startMeetingTitle = "Start Recording\u2026";
inline constexpr const char* turnOnTitle = "Turn On Dictation";
inline constexpr const char* turnOffTitle = "Turn Off Dictation";
inline constexpr const char* cancelTitle = "Cancel Dictation";
inline constexpr const char* copyResultTitle = "Copy Result";
inline constexpr const char* copyOriginalTitle = "Copy Original (As Heard)";
inline constexpr const char* openTitle = "Open Murmel";
inline constexpr const char* openShortcut = "Ctrl+0";
inline constexpr const char* quitTitle = "Quit Murmel";

// The items in order: "Start Recording…" when a meeting can start, the
// meeting items, a separator after either; the status line (disabled) when
// shown; "Turn On Dictation" or "Turn Off Dictation" when it can be
// switched; "Cancel Dictation" while busy; "Copy Result" and "Copy Original (As
// Heard)" for a kept result; the read-aloud item; "Open Murmel" (Ctrl+0); a
// separator; "Quit Murmel". Every item but the status line is enabled.
std::vector<StatusMenuItem> items(const StatusMenuRequest& request);

// The tray icon's tool tip: the meeting side's when it has one, else
// "Murmel — " and the status line.
std::string toolTip(const std::optional<std::string>& meetingToolTip, const std::string& message);

}  // namespace StatusMenu

}  // namespace auren
