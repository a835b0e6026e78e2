#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// How a stored run was aligned: procedure version, parameters and the time
// shift applied to each diarized track.
struct AlignmentInfo {
    std::int64_t version = 1;
    AlignmentParameters parameters;
    std::map<std::string, double> trackOffsets;  // seconds, by track name

    bool operator==(const AlignmentInfo&) const = default;
};

void to_json(nlohmann::json& j, const AlignmentInfo& value);
void fromJSON(const JSONReader& reader, AlignmentInfo& value);

}  // namespace auren
