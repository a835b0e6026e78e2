#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenSpeakers/Voices/TurnRef.hpp"

namespace auren {

// One voice analysis pass of a review, as the session hands it to its
// engine: the uncached extractor to ask, the session folder, the turns to
// work out grouped by track, and the voice cache epoch the pass stores
// under. The pass works on this copy, never on the session's fields.
struct ReviewVoicePass {
    // The turns of one track, in projection order.
    struct Group {
        std::string track;  // "mic" or "system"
        std::vector<TurnRef> turns;
        bool operator==(const Group&) const = default;
    };

    std::shared_ptr<VoiceSampleExtractor> extractor;
    std::filesystem::path session;
    std::vector<Group> groups;  // one per track, by ascending track name
    std::int64_t epoch = 0;
};

}  // namespace auren
