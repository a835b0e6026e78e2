#include "AurenCore/Speakers/WordSpan.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const WordSpan& value) {
    j = json::object();
    j["segmentID"] = value.segmentID;
    j["first"] = value.first;
    j["end"] = value.end;
}

void fromJSON(const JSONReader& reader, WordSpan& value) {
    value.segmentID = reader.required<std::string>("segmentID");
    value.first = reader.required<std::int64_t>("first");
    value.end = reader.required<std::int64_t>("end");
}

void readJSONMembers(JSONMembers& members, WordSpan& value) {
    members.required("segmentID", value.segmentID);
    members.required("first", value.first);
    members.required("end", value.end);
}

}  // namespace auren
