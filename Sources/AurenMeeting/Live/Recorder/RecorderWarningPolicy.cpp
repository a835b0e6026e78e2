/*
 * Decides which warnings the recorder shows from the values passed in and the set of codes already
 * on screen, and builds their texts. Nothing is remembered between calls, so the caller has to
 * keep the shown set and the previous drop count up to date, or a warning is announced again or
 * missed. The stall text comes from `RecorderMachine::stallMessage`, both for a new warning and
 * for one narrowed while system audio is unavailable.
 */
#include "AurenMeeting/Live/Recorder/RecorderWarningPolicy.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"

namespace auren {

std::optional<RecorderWarning> RecorderWarningPolicy::shownForm(RecorderWarning warning, bool systemAudioUnavailable,
                                                                const std::vector<std::string>& stalledTracks,
                                                                double stallSeconds) {
    if (warning.code != RecorderWarningCode::trackStalled || !systemAudioUnavailable) return warning;
    std::vector<std::string> others;
    std::copy_if(stalledTracks.begin(), stalledTracks.end(), std::back_inserter(others),
                 [](const std::string& track) { return track != TrackName::system; });
    // With stalled tracks "mic" and "system" the message is rebuilt for "mic" alone; with only
    // "system" nothing is left to show.
    if (others.empty()) return std::nullopt;
    warning.message = RecorderMachine::stallMessage(others, stallSeconds);
    return warning;
}

RecorderWarningPolicy::SystemAudioStep RecorderWarningPolicy::systemAudio(bool unavailable,
                                                                         const std::set<RecorderWarningCode>& shown) {
    // The shown warning doubles as the memory of the announced state, so waiting and back are each
    // reported on a change only. Unavailable with just a stall shown gives {true, true, false};
    // once the system audio warning is shown too, {true, false, false}.
    const bool waitingShown = shown.contains(systemAudioUnavailable);
    if (!unavailable) return SystemAudioStep{false, false, waitingShown};
    return SystemAudioStep{shown.contains(RecorderWarningCode::trackStalled), !waitingShown, false};
}

// Only growth counts: from 4 to 5 is a drop, while 4 to 4 or 4 to 0 is none unless the flag is
// set.
bool RecorderWarningPolicy::audioDropped(bool monitorFlag, std::int64_t drops, std::int64_t previousDrops) {
    return monitorFlag || drops > previousDrops;
}

bool RecorderWarningPolicy::transcriptionBehind(bool anyTrackBehind, const std::set<RecorderWarningCode>& shown) {
    return anyTrackBehind && !shown.contains(RecorderWarningCode::transcriptionBehind);
}

RecorderWarning RecorderWarningPolicy::stallWarning(const std::vector<std::string>& stalledTracks,
                                                    double stallSeconds) {
    return RecorderWarning{RecorderWarningCode::trackStalled, RecorderMachine::stallMessage(stalledTracks, stallSeconds),
                           RecorderMachine::placeholderDate};
}

RecorderWarning RecorderWarningPolicy::systemAudioWarning() {
    return RecorderWarning{systemAudioUnavailable, "System audio is unavailable; recovery is pending.",
                           RecorderMachine::placeholderDate};
}

RecorderWarning RecorderWarningPolicy::audioDroppedWarning() {
    return RecorderWarning{RecorderWarningCode::audioDropped,
                           "The disk could not keep up, so some audio was dropped; the gap is marked.",
                           RecorderMachine::placeholderDate};
}

RecorderWarning RecorderWarningPolicy::transcriptionBehindWarning() {
    return RecorderWarning{RecorderWarningCode::transcriptionBehind,
                           "Live transcription fell behind; the rest is transcribed from the saved audio after stop.",
                           RecorderMachine::placeholderDate};
}

}  // namespace auren
