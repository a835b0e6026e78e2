#include "AurenSpeakers/Voices/TurnRef.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void to_json(nlohmann::json& j, const TurnRef& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["start"] = value.start;
    j["end"] = value.end;
}

void fromJSON(const JSONReader& reader, TurnRef& value) {
    value.id = reader.required<std::string>("id");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
}

}  // namespace auren
