#pragma once

#include <functional>
#include <string>

class QWidget;

namespace auren {

// The question put before a running recording is stopped, as an alert with
// the buttons "Stop and Save" (first) and "Keep Recording". It never blocks:
// the answer comes later on the GUI thread.
namespace MeetingStopAlert {

inline constexpr const char* stopTitle = "Stop and Save";
inline constexpr const char* keepTitle = "Keep Recording";

// Shows `title` as the alert's text and `message` as its informative text.
// On `window` (window-modal) when that window is visible and shows no dialog
// already; otherwise on its own, application-modal and raised. `answer` is
// called once as the alert closes: true for "Stop and Save", false for "Keep
// Recording", Escape or a close.
void ask(const std::string& title, const std::string& message, QWidget* window, std::function<void(bool)> answer);

}  // namespace MeetingStopAlert

}  // namespace auren
