#include "AurenCore/Speakers/WordRef.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const WordRef& value) {
    j = json::object();
    j["segmentID"] = value.segmentID;
    j["word"] = value.word;
}

void fromJSON(const JSONReader& reader, WordRef& value) {
    value.segmentID = reader.required<std::string>("segmentID");
    value.word = reader.required<std::int64_t>("word");
}

}  // namespace auren
