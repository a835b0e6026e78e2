#pragma once

#include <string>

namespace auren {

// One row of the setup assistant's closing checklist.
struct SetupAssistantItem {
    enum class Kind { microphone, accessibility, inputMonitoring, speechModel, speakerModels, systemAudio, dictation };
    // `done`: ready; `waiting`: under way or coming by itself; `missing`: the
    // user has something to do; `off`: left out on purpose or not needed.
    enum class State { done, waiting, missing, off };

    Kind kind = Kind::microphone;
    State state = State::missing;
    // A complete sentence for the user.
    std::string detail;

    bool operator==(const SetupAssistantItem&) const = default;
};

}  // namespace auren
