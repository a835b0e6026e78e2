#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

std::string ScreenDisplay::label(bool severalMain) const {
    if (!isMain) return "Display " + std::to_string(number);
    if (!severalMain) return "Main display";
    return "Display " + std::to_string(number) + ", main";
}

void to_json(json& j, const ScreenDisplay& value) {
    j = json::object();
    j["id"] = value.id;
    j["number"] = value.number;
    j["isMain"] = value.isMain;
}

void fromJSON(const JSONReader& reader, ScreenDisplay& value) {
    value.id = reader.required<std::uint32_t>("id");
    value.number = reader.required<std::int64_t>("number");
    value.isMain = reader.required<bool>("isMain");
}

}  // namespace auren
