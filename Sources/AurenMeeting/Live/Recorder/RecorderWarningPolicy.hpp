#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Recorder/RecorderWarning.hpp"
#include "AurenCore/Recorder/RecorderWarningCode.hpp"

namespace auren {

// The warnings a running recorder raises from its own state, as pure
// functions: how a stall warning reads while system audio is unavailable,
// and which warnings a status refresh raises or takes away. The recorder
// gathers the values, asks, and shows, journals or clears what it is told.
// Every warning made here carries the placeholder date; the recorder stamps
// the real time.
struct RecorderWarningPolicy {
    // The warning shown while the capture reports system audio unavailable.
    static const RecorderWarningCode systemAudioUnavailable;

    // The form `warning` is shown in. While system audio is unavailable a
    // stall warning leaves the "system" track out (lost system audio has its
    // own warning): it names only the other stalled tracks, and with none
    // left there is nothing to show (none: the stall warning is cleared).
    // Any other warning is shown as it is.
    static std::optional<RecorderWarning> shownForm(RecorderWarning warning, bool systemAudioUnavailable,
                                                    const std::vector<std::string>& stalledTracks,
                                                    double stallSeconds);

    // What a refresh does about system audio.
    struct SystemAudioStep {
        // Warn the shown stall again, so that `shownForm` narrows it.
        bool restateStall = false;
        // Journal that system audio is awaited and show its warning.
        bool announceWaiting = false;
        // Journal that system audio is back and take its warning away.
        bool announceBack = false;
        bool operator==(const SystemAudioStep&) const = default;
    };
    static SystemAudioStep systemAudio(bool unavailable, const std::set<RecorderWarningCode>& shown);

    // Whether audio was dropped since the last refresh: the epoch monitor's
    // flag was set, or the capture's count of dropped buffers grew.
    static bool audioDropped(bool monitorFlag, std::int64_t drops, std::int64_t previousDrops);

    // Whether to warn that live transcription fell behind: a track is behind
    // and the warning is not shown yet (it is never taken away).
    static bool transcriptionBehind(bool anyTrackBehind, const std::set<RecorderWarningCode>& shown);

    static RecorderWarning stallWarning(const std::vector<std::string>& stalledTracks, double stallSeconds);
    static RecorderWarning systemAudioWarning();
    static RecorderWarning audioDroppedWarning();
    static RecorderWarning transcriptionBehindWarning();
};

inline const RecorderWarningCode RecorderWarningPolicy::systemAudioUnavailable{"systemAudioUnavailable"};

}  // namespace auren
