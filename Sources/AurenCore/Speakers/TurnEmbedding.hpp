#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/People/FloatVector.hpp"

namespace auren {

// The voice embedding of one speaker turn.
struct TurnEmbedding {
    std::string turnID;
    double speechSeconds = 0;  // the speech the embedding stands for
    FloatVector vector;

    bool operator==(const TurnEmbedding&) const = default;
};

void to_json(nlohmann::json& j, const TurnEmbedding& value);
void fromJSON(const JSONReader& reader, TurnEmbedding& value);

}  // namespace auren
