#include "AurenCore/Speakers/TurnEmbedding.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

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
