#include "AurenCore/Speakers/DroppedWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const DroppedWords& value) {
    j = json::object();
    j["spans"] = value.spans;
    j["reason"] = value.reason;
}

void fromJSON(const JSONReader& reader, DroppedWords& value) {
    value.spans = reader.required<std::vector<WordSpan>>("spans");
    value.reason = reader.required<std::string>("reason");
}

}  // namespace auren
