#pragma once

#include <optional>
#include <utility>

#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleRefresh.hpp"

namespace auren {

// Where a run gets the extractor that computes a session's voice samples.
struct VoiceSampleSource {
    // Makes the extractor for a session folder (null when it cannot be
    // made); callable from any thread. Absent when the run cannot compute
    // voice samples.
    std::optional<VoiceProfileService::VoiceSampleExtractorFactory> extractor;

    static VoiceSampleSource none() { return {}; }
    static VoiceSampleSource make(VoiceProfileService::VoiceSampleExtractorFactory factory) {
        return VoiceSampleSource{std::move(factory)};
    }
};

}  // namespace auren
