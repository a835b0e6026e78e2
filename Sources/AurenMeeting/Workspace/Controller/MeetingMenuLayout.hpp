#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Recorder/TranscriptionState.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// What the app's status menu builds its meeting items from. The menu
// rebuilds them only when the layout of a new state differs from the last.
struct MeetingMenuLayout {
    enum class Step { idle, starting, active, finishing, failed };

    Step step = Step::idle;
    std::optional<std::string> sessionID;
    std::optional<RecorderPhase> phase;
    std::optional<std::string> name;
    std::optional<AudioSource> source;
    std::optional<std::string> microphoneName;
    std::optional<bool> microphoneIsSystemDefault;
    std::vector<TranscriptionState> transcription;  // one per track, in track order
    std::vector<std::string> warnings;              // the warnings' messages, in order
    std::optional<std::string> message;

    MeetingMenuLayout() = default;
    // Idle: nothing. Starting and finishing: the session. Failed: its
    // session if any and its message. Active: the session and, from the
    // status, phase, name, source, microphone, tracks and warnings.
    explicit MeetingMenuLayout(const MeetingState& state);

    bool operator==(const MeetingMenuLayout&) const = default;
};

}  // namespace auren
