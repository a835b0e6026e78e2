#pragma once

#include <functional>
#include <optional>
#include <string>

namespace auren {

// What a system voice is asked to say.
struct SystemUtterance {
    std::string text;
    // "espeak-ng:gmw/en-US", "flite:slt"; none: the speaker's default voice.
    std::optional<std::string> voice;
    // 0.0 … 1.0; none keeps the voice's own rate.
    std::optional<float> rate;

    bool operator==(const SystemUtterance&) const = default;
};

// Speaks one utterance live with a system voice. `speak` returns at once;
// the end is told once through the speaker's `Ended` callback on the main
// executor: finished, or cancelled after `stopSpeaking`, which is immediate.
class SystemSpeaker {
public:
    // The speaker that ended and whether it was stopped.
    using Ended = std::function<void(SystemSpeaker& speaker, bool cancelled)>;

    virtual ~SystemSpeaker() = default;
    virtual void speak(SystemUtterance utterance) = 0;
    virtual void stopSpeaking() = 0;
};

}  // namespace auren
