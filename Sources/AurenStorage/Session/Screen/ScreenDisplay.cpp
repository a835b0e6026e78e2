#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

std::string ScreenDisplay::label(bool severalMain) const {
    if (!isMain) return "Display " + std::to_string(number);
    if (!severalMain) return "Main display";
    return "Display " + std::to_string(number) + ", main";
}

constexpr auto screenDisplayFields = AUREN_JSON_FIELDS(ScreenDisplay, id, number, isMain);

void to_json(json& j, const ScreenDisplay& value) { JSONFields::encode(j, value, screenDisplayFields); }

void fromJSON(const JSONReader& reader, ScreenDisplay& out) { JSONFields::decode(reader, out, screenDisplayFields); }

}  // namespace auren
