#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"

namespace auren {

// When a laptop's lid matters to a recording's microphone, as pure
// functions. The run loop looks at the lid on its ticks; a change is worth
// telling the machine only when it brings a missing microphone back or
// takes the recorded one away. Finding that out needs a fresh plan (the
// devices as they are now), so the rules first say whether a plan is worth
// making, then what the plan means.
struct LidPolicy {
    enum class Change { none, opened, closed };

    // Whether the run loop reads the lid before its first pass. A plan that
    // records the microphone was made with the lid open enough for it, so
    // the lid then counts as open without a reading.
    static bool readsLidAtStart(const std::vector<std::string>& planTracks);

    // How the lid moved between the state the loop last acted on and now.
    static Change change(bool wasOpen, bool isOpen);

    // Whether a missing microphone may be back: only while starting or
    // recording, with the machine marking the microphone missing.
    static bool microphoneMayReturn(RecorderPhase phase, bool microphoneMissing);

    // Whether closing the lid may take the microphone away: only while
    // starting or recording, not for system audio alone, when the current
    // plan records "mic" and the machine does not mark it missing.
    static bool closingMayDropMicrophone(RecorderPhase phase, bool microphoneMissing, AudioSource source,
                                         const std::vector<std::string>& planTracks);

    // Whether a fresh plan leaves the microphone out: no plan, or a plan
    // without "mic".
    static bool lacksMicrophone(const std::optional<EpochPlan>& plan);

    // The retry reason a lid change gives the machine, knowing whether the
    // microphone is absent after it: an opened lid that leaves no microphone
    // missing retries as "lidOpened"; a closed lid that takes the
    // microphone away retries as "lidClosed"; anything else, none.
    static std::optional<std::string> retryReason(Change change, bool microphoneAbsentAfter);
};

}  // namespace auren
