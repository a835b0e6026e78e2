#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"

namespace auren {

// What one capture epoch records: which tracks, and which microphone. Made
// by one pure rule from the recording's source and microphone choice, the
// input devices present and whether the laptop lid is open. While the lid
// is closed the built-in microphone is off: a recording that would use it
// records the computer's audio alone ("mic+system") or cannot record ("mic").
struct EpochPlan {
    // Which input the recording's microphone track uses.
    enum class Microphone { systemDefault, builtIn };

    // One input device as the plan compares it; the capture's own device
    // records map onto it.
    struct Device {
        std::uint32_t id = 0;
        std::string uid;
        std::string name;
        bool operator==(const Device&) const = default;
    };

    // The input devices present at one moment.
    struct Devices {
        std::optional<Device> builtIn;        // the built-in microphone
        std::optional<Device> systemDefault;  // the system default input
        bool operator==(const Devices&) const = default;
    };

    AudioSource source = AudioSource::microphone;  // may be narrower than the recording's
    std::vector<std::string> tracks;               // ["mic"], ["system"] or ["mic", "system"]
    std::optional<std::string> microphoneName;     // absent when the epoch records no microphone
    bool microphoneOffWithLidClosed = false;       // left out only because the lid is closed

    bool operator==(const EpochPlan&) const = default;

    // The plan of an epoch, or nothing when it cannot record.
    static std::optional<EpochPlan> make(AudioSource source, Microphone microphone, const Devices& devices,
                                         bool lidOpen);

    // The sentence for a start refused because `make` gave nothing: no
    // default input, no built-in microphone at all, or a built-in
    // microphone that the closed lid turns off.
    static std::string unavailableMessage(Microphone microphone, const Devices& devices);

    static const std::string builtInMicrophoneUnavailable;
    static const std::string noMicrophoneConnected;
    static const std::string noBuiltInMicrophone;
};

inline const std::string EpochPlan::builtInMicrophoneUnavailable{
    "The built-in microphone is unavailable. Open the lid and try again."};
inline const std::string EpochPlan::noMicrophoneConnected{"No microphone is connected. Connect one and try again."};
inline const std::string EpochPlan::noBuiltInMicrophone{
    "This computer has no built-in microphone; record with --microphone default."};

}  // namespace auren
