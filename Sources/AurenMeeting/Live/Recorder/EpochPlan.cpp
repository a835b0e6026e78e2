/*
 * make first resolves the microphone choice to a device, then decides from source and lid which
 * tracks remain. A combined recording falls back to system audio when its microphone can't be
 * used, whereas a microphone recording yields no plan. unavailableMessage reads the same choice
 * and devices to word that refusal.
 */
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"

#include "AurenCore/Session/TrackName.hpp"

namespace auren {

namespace {

EpochPlan systemOnly(bool offWithLidClosed) {
    return EpochPlan{AudioSource::system, {TrackName::system}, std::nullopt, offWithLidClosed};
}

}  // namespace

std::optional<EpochPlan> EpochPlan::make(AudioSource source, Microphone microphone, const Devices& devices,
                                         bool lidOpen) {
    const std::optional<Device>& chosen = microphone == Microphone::builtIn ? devices.builtIn : devices.systemDefault;
    // Either match counts: the same device can come back with another id.
    const bool chosenIsBuiltIn =
        chosen && devices.builtIn && (devices.builtIn->id == chosen->id || devices.builtIn->uid == chosen->uid);

    switch (source) {
        case AudioSource::microphone:
            if (!chosen) return std::nullopt;
            // An external microphone passes even with the lid closed.
            if (!lidOpen && chosenIsBuiltIn) return std::nullopt;
            return EpochPlan{AudioSource::microphone, {TrackName::microphone}, chosen->name, false};
        case AudioSource::system:
            return systemOnly(false);
        case AudioSource::microphoneAndSystem:
            if (lidOpen) {
                if (!chosen) return systemOnly(false);
                return EpochPlan{AudioSource::microphoneAndSystem, {TrackName::microphone, TrackName::system},
                                 chosen->name, false};
            }
            // The closed lid alone settles this choice, so the device list isn't consulted.
            if (microphone == Microphone::builtIn) return systemOnly(true);
            if (!chosen) return systemOnly(false);
            // The system default can itself be the built-in microphone, which the lid turns off
            // too.
            if (chosenIsBuiltIn) return systemOnly(true);
            return EpochPlan{AudioSource::microphoneAndSystem, {TrackName::microphone, TrackName::system},
                             chosen->name, false};
    }
    // Reached just for a value outside the enumerators.
    return std::nullopt;
}

std::string EpochPlan::unavailableMessage(Microphone microphone, const Devices& devices) {
    if (microphone == Microphone::systemDefault && !devices.systemDefault) return noMicrophoneConnected;
    if (microphone == Microphone::builtIn && !devices.builtIn) return noBuiltInMicrophone;
    // What remains is a chosen device that is present, so the lid is given as the reason.
    return builtInMicrophoneUnavailable;
}

}  // namespace auren
