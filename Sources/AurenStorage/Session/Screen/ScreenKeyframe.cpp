#include "AurenStorage/Session/Screen/ScreenKeyframe.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ScreenKeyframe& value) {
    j = json::object();
    j["id"] = value.id;
    j["start"] = value.start;
    j["end"] = value.end;
    AurenJSON::encodeIfPresent(j, "lines", value.lines);
    AurenJSON::encodeIfPresent(j, "display", value.display);
    AurenJSON::encodeIfPresent(j, "bytes", value.bytes);
}

void fromJSON(const JSONReader& reader, ScreenKeyframe& value) {
    value.id = reader.required<std::string>("id");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.lines = reader.optional<std::vector<ScreenTextLine>>("lines");
    value.display = reader.optional<ScreenDisplay>("display");
    value.bytes = reader.optional<std::int64_t>("bytes");
}

}  // namespace auren
