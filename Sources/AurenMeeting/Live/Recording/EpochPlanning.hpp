/*
 * Translates the recording's options and the capture's device list into the types EpochPlan takes,
 * and leaves the decision to it. A plan and the message about an unavailable microphone both go
 * through the same two conversions, so they rest on the same choice and devices.
 */
#pragma once

#include <optional>
#include <string>

#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"

namespace auren {

// The epoch plan's rule over the capture's device records.
namespace EpochPlanning {

inline EpochPlan::Devices devices(const InputDevices& devices) {
    EpochPlan::Devices result;
    // An absent device stays empty in the result instead of becoming a record with blank fields.
    if (devices.builtIn) result.builtIn = EpochPlan::Device{devices.builtIn->id, devices.builtIn->uid, devices.builtIn->name};
    if (devices.systemDefault) {
        result.systemDefault =
            EpochPlan::Device{devices.systemDefault->id, devices.systemDefault->uid, devices.systemDefault->name};
    }
    return result;
}

inline EpochPlan::Microphone microphone(MicrophoneSelection selection) {
    // Every selection other than `builtIn` becomes the system default.
    return selection == MicrophoneSelection::builtIn ? EpochPlan::Microphone::builtIn
                                                     : EpochPlan::Microphone::systemDefault;
}

inline std::optional<EpochPlan> make(const RecordingOptions& options, const InputDevices& present, bool lidOpen) {
    // A parameter named `devices` would hide the function called here.
    return EpochPlan::make(options.source, microphone(options.microphone), devices(present), lidOpen);
}

inline std::string unavailableMessage(const RecordingOptions& options, const InputDevices& present) {
    return EpochPlan::unavailableMessage(microphone(options.microphone), devices(present));
}

}  // namespace EpochPlanning

}  // namespace auren
