#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenSpeakers/Recognition/MeetingVoiceThresholds.hpp"

namespace auren {

// The inputs a review's voice matches were last worked out from
// (ReviewSession::VoiceMatchKey): while an equal key comes round again, the
// matches are still good. Compared as a whole.
struct ReviewVoiceMatchKey {
    struct Turn {
        std::string id;
        std::optional<std::string> speakerID;
        bool usable = false;
        std::string track;
        bool operator==(const Turn&) const = default;
    };
    struct Speaker {
        std::string id;
        std::string name;
        std::optional<std::string> profileID;
        bool candidate = false;
        std::vector<std::string> rejected;  // person ids
        bool operator==(const Speaker&) const = default;
    };

    std::string runID;
    std::set<std::string> people;  // person ids
    MeetingVoiceThresholds thresholds;
    std::int64_t embeddings = 0;
    std::vector<Turn> turns;
    std::vector<Speaker> speakers;

    bool operator==(const ReviewVoiceMatchKey&) const = default;
};

}  // namespace auren
