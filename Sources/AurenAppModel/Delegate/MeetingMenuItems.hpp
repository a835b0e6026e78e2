#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/StatusItem/StatusMenu.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// What the status menu's meeting items are built from: the followed
// meeting's state, its recording controls, the name it was started with, the
// app's meeting notice and the actions of the controls.
struct MeetingMenuRequest {
    MeetingState state;
    MeetingRecordingControls controls;
    std::optional<std::string> meetingName;
    std::optional<std::string> notice;
    std::function<void()> stop;
    std::function<void()> pause;
    std::function<void()> resume;
};

// The meeting items at the top of the status menu, the tray icon's tool tip
// and its recording mark, all in the words of MeetingStatusTexts.
namespace MeetingMenuItems {

inline constexpr const char* pauseTitle = "Pause Recording";
inline constexpr const char* resumeTitle = "Resume Recording";
inline constexpr const char* stopAndSaveTitle = "Stop and Save\u2026";
inline constexpr const char* cancelStartTitle = "Stop Recording";

// Starting: the headline and "Stop Recording". Active: the headline (its
// tool tip the microphone and transcription lines), then indented the
// detail line, the transcription line when it is behind and "⚠ " with each
// shown warning, then "Pause Recording" or "Resume Recording" and "Stop and
// Save…" as the controls offer them. Finishing: the saving text. Failed:
// its message. Then the notice, and a separator after anything. Idle
// without a notice: nothing. Every line is disabled; a control is enabled
// as the controls say.
std::vector<StatusMenuItem> items(const MeetingMenuRequest& request);

// The titles of the first items, which change while the state's layout
// stays: the headline and the detail line (active), the headline
// (starting), the saving text (finishing), the message (failed).
std::vector<std::string> leadingLines(const MeetingState& state, const std::optional<std::string>& meetingName);

// "Murmel — " and the headline with ", " and the elapsed clock while
// recording, " ⚠" added when a warning shows; "Murmel — " and the saving
// text while finishing, the headline while starting; none otherwise.
std::optional<std::string> toolTip(const MeetingState& state, const std::optional<std::string>& meetingName);

// A meeting records: its recorder has not ended capture.
bool recording(const MeetingState& state);

}  // namespace MeetingMenuItems

}  // namespace auren
