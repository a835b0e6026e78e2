#include "AurenStorage/Session/Screen/ScreenTextLine.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const ScreenTextLine& value) {
    j = json::object();
    j["text"] = value.text;
    j["x"] = value.x;
    j["y"] = value.y;
    j["width"] = value.width;
    j["height"] = value.height;
    j["confidence"] = value.confidence;
}

void fromJSON(const JSONReader& reader, ScreenTextLine& value) {
    value.text = reader.required<std::string>("text");
    value.x = reader.required<double>("x");
    value.y = reader.required<double>("y");
    value.width = reader.required<double>("width");
    value.height = reader.required<double>("height");
    value.confidence = reader.required<float>("confidence");
}

}  // namespace auren
