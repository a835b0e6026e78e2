#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenCore/Recorder/RecorderWarning.hpp"

namespace auren {

// The words every surface of the app uses for a meeting that records or is
// being saved (the status menu, the tray icon's tool tip, the live view's
// header): pure functions of the recorder's status.
namespace MeetingStatusTexts {

// A meeting name as these texts show it: each line feed a space, and a
// result longer than 60 characters cut to its first 59 and "…". Carriage
// returns and every other character stay.
std::string displayName(std::string_view name);

// The phase and the name: "● Recording — Weekly sync", "⏸ Paused — …",
// "◌ Starting — …", "◌ Waiting for audio — …", "◌ Paused while the
// computer sleeps — …", "Stopping — Weekly sync…".
std::string headline(const RecorderStatus& status);

// The elapsed clock, the bytes written with " used", the free bytes with
// " free" when known and the screen capture's text when present, joined by
// " · ".
std::string detailLine(const RecorderStatus& status);

// None without tracks; "Transcription: behind — will finish after stop"
// when any track is behind; "Transcription: live" when any track is not
// off (an unknown code counts as not off); else "Transcription: off".
std::optional<std::string> transcriptionLine(const RecorderStatus& status);

// The warnings in their order, without those of code echoRisk.
std::vector<RecorderWarning> shownWarnings(const RecorderStatus& status);

// While a stopped meeting is saved: "Saving <name>…", "Saving <name> —
// finishing the transcript…" while transcribing, or with post-processing
// progress "Saving <name> — <stage text>" and " <n>%" when the fraction is
// known. The name is the status's, else `name`, else "meeting".
std::string savingText(const std::optional<RecorderStatus>& status, const std::optional<std::string>& name);

}  // namespace MeetingStatusTexts

}  // namespace auren
