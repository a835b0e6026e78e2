#pragma once

#include <variant>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/People/RecognitionTier.hpp"

namespace auren {

// Why a session speaker carries its label. Coded as an object with exactly
// one key naming the case, e.g. {"diarizer": {}} or
// {"recognized": {"distance": 0.42, "tier": "likely"}}.
struct LabelProvenance {
    // A cluster found by the diarizer, with no name, person or match.
    struct Diarizer {
        bool operator==(const Diarizer&) const = default;
    };
    // Stands for a whole track under that track's channel policy.
    struct ChannelAssumption {
        bool operator==(const ChannelAssumption&) const = default;
    };
    // The voice matched a known person.
    struct Recognized {
        double distance = 0;
        RecognitionTier tier = RecognitionTier::likely;
        bool operator==(const Recognized&) const = default;
    };
    // Linked to a known person by the user.
    struct UserConfirmed {
        bool operator==(const UserConfirmed&) const = default;
    };
    // Named by the user.
    struct UserRenamed {
        bool operator==(const UserRenamed&) const = default;
    };

    std::variant<Diarizer, ChannelAssumption, Recognized, UserConfirmed, UserRenamed> value;

    static LabelProvenance diarizer() { return {Diarizer{}}; }
    static LabelProvenance channelAssumption() { return {ChannelAssumption{}}; }
    static LabelProvenance recognized(double distance, RecognitionTier tier) { return {Recognized{distance, tier}}; }
    static LabelProvenance userConfirmed() { return {UserConfirmed{}}; }
    static LabelProvenance userRenamed() { return {UserRenamed{}}; }

    bool operator==(const LabelProvenance&) const = default;
};

void to_json(nlohmann::json& j, const LabelProvenance& value);
void fromJSON(const JSONReader& reader, LabelProvenance& value);

}  // namespace auren
