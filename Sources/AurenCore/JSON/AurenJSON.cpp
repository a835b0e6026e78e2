#include "AurenCore/JSON/AurenJSON.hpp"

#include <cmath>

#include "AurenCore/Text/UTF8.hpp"

namespace auren::AurenJSON {

using nlohmann::json;

void checkEncodable(const json& value) {
    switch (value.type()) {
        case json::value_t::number_float:
            if (!std::isfinite(value.get<double>()))
                throw JSONEncodingError("Unable to encode a number that is not finite.");
            break;
        case json::value_t::string:
            if (!UTF8::isValid(value.get_ref<const std::string&>()))
                throw JSONEncodingError("Unable to encode text that is not UTF-8.");
            break;
        case json::value_t::object:
            for (const auto& [key, member] : value.items()) {
                if (!UTF8::isValid(key)) throw JSONEncodingError("Unable to encode a key that is not UTF-8.");
                checkEncodable(member);
            }
            break;
        case json::value_t::array:
            for (const auto& element : value) checkEncodable(element);
            break;
        default:
            break;
    }
}

std::string encode(const json& value, bool pretty) {
    checkEncodable(value);
    return value.dump(pretty ? 2 : -1);
}

std::string line(const json& value) {
    std::string text = encode(value, false);
    text.push_back('\n');
    return text;
}

json parse(std::string_view text) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error&) {
        throw JSONDecodingError("", "The given data was not valid JSON.");
    }
}

json oneKey(std::string_view caseName, json payload) {
    json object = json::object();
    object[std::string(caseName)] = std::move(payload);
    return object;
}

}  // namespace auren::AurenJSON
