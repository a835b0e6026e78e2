#include "AurenCore/Transcript/TimedWord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TimedWord& value) {
    j = json::object();
    j["text"] = value.text;
    j["start"] = value.start;
    j["end"] = value.end;
    j["utf16Offset"] = value.utf16Offset;
    j["utf16Length"] = value.utf16Length;
    AurenJSON::encodeIfPresent(j, "confidence", value.confidence);
}

void fromJSON(const JSONReader& reader, TimedWord& value) {
    value.text = reader.required<std::string>("text");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.utf16Offset = reader.required<std::int64_t>("utf16Offset");
    value.utf16Length = reader.required<std::int64_t>("utf16Length");
    value.confidence = reader.optional<double>("confidence");
}

}  // namespace auren
