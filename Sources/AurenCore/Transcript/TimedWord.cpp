#include "AurenCore/Transcript/TimedWord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

constexpr auto timedWordFields = AUREN_JSON_FIELDS(TimedWord, text, start, end, utf16Offset, utf16Length, confidence);

void to_json(json& j, const TimedWord& value) { JSONFields::encode(j, value, timedWordFields); }

void writeJSON(JSONWriter& writer, const TimedWord& value) { JSONFields::write<timedWordFields>(writer, value); }

void fromJSON(const JSONReader& reader, TimedWord& out) { JSONFields::decode(reader, out, timedWordFields); }

void readJSONMembers(JSONMembers& members, TimedWord& value) { JSONFields::offer(members, value, timedWordFields); }

}  // namespace auren
