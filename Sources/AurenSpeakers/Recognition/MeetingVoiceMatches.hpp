#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenSpeakers/Recognition/MeetingTurnHint.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceSuggestion.hpp"

namespace auren {

// What voice matching found within one meeting.
struct MeetingVoiceMatches {
    std::vector<MeetingVoiceSuggestion> suggestions;  // in speaker order, at most one per speaker
    std::map<std::string, MeetingTurnHint> turnHints;  // by turn id

    static MeetingVoiceMatches empty() { return {}; }

    // The first suggestion for `speakerID`.
    std::optional<MeetingVoiceSuggestion> suggestion(std::string_view speakerID) const {
        for (const auto& suggestion : suggestions) {
            if (suggestion.speakerID == speakerID) return suggestion;
        }
        return std::nullopt;
    }

    bool operator==(const MeetingVoiceMatches&) const = default;
};

}  // namespace auren
