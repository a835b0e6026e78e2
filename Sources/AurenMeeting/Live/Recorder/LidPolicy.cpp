/*
 * Reduces a lid movement to at most one retry reason for the recorder's machine. The phase tests
 * come first and need only known state; when one passes, a fresh plan is judged by
 * lacksMicrophone, and that answer goes into retryReason. Everything rests on whether a plan's
 * track list contains the microphone, and no state is kept between calls.
 */
#include "AurenMeeting/Live/Recorder/LidPolicy.hpp"

#include <algorithm>

#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"

namespace auren {

namespace {

bool recordsMicrophone(const std::vector<std::string>& tracks) {
    return std::find(tracks.begin(), tracks.end(), TrackName::microphone) != tracks.end();
}

bool capturing(RecorderPhase phase) { return phase == RecorderPhase::starting || phase == RecorderPhase::recording; }

}  // namespace

bool LidPolicy::readsLidAtStart(const std::vector<std::string>& planTracks) { return !recordsMicrophone(planTracks); }

LidPolicy::Change LidPolicy::change(bool wasOpen, bool isOpen) {
    if (wasOpen == isOpen) return Change::none;
    return isOpen ? Change::opened : Change::closed;
}

bool LidPolicy::microphoneMayReturn(RecorderPhase phase, bool microphoneMissing) {
    return capturing(phase) && microphoneMissing;
}

bool LidPolicy::closingMayDropMicrophone(RecorderPhase phase, bool microphoneMissing, AudioSource source,
                                         const std::vector<std::string>& planTracks) {
    return capturing(phase) && source != AudioSource::system && !microphoneMissing && recordsMicrophone(planTracks);
}

// The test for a plan comes first, so the tracks are read only when there is one.
bool LidPolicy::lacksMicrophone(const std::optional<EpochPlan>& plan) { return !plan || !recordsMicrophone(plan->tracks); }

std::optional<std::string> LidPolicy::retryReason(Change change, bool microphoneAbsentAfter) {
    switch (change) {
        case Change::opened:
            // An opened lid with the microphone still absent gives no reason, since a restart
            // would gain nothing.
            if (!microphoneAbsentAfter) return RecorderMachine::lidOpened;
            return std::nullopt;
        case Change::closed:
            if (microphoneAbsentAfter) return RecorderMachine::lidClosed;
            return std::nullopt;
        case Change::none:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace auren
