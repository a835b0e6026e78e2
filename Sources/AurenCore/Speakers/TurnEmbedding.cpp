#include "AurenCore/Speakers/TurnEmbedding.hpp"

namespace auren {

void to_json(json& j, const TurnEmbedding& value) {
    j = json::object();
    j["turnID"] = value.turnID;
    j["speechSeconds"] = value.speechSeconds;
    j["vector"] = value.vector;
}

void fromJSON(const JSONReader& reader, TurnEmbedding& value) {
    value.turnID = reader.required<std::string>("turnID");
    value.speechSeconds = reader.required<double>("speechSeconds");
    value.vector = reader.required<FloatVector>("vector");
}

}  // namespace auren
