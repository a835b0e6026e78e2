/*
 * Converts the Reading list to and from JSON through one field table, so both directions use the
 * same keys, and gives JSON values their text form.
 */
#include "AurenContent/ReadingLibrary/ReadingIndex.hpp"

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto readingIndexFields = AUREN_JSON_FIELDS(ReadingIndex, kind, schemaVersion, entries);

void to_json(nlohmann::json& j, const ReadingIndex& value) { JSONFields::encode(j, value, readingIndexFields); }

void fromJSON(const JSONReader& reader, ReadingIndex& value) {
    // The caller's index is replaced only after the whole decode has succeeded.
    ReadingIndex index;
    JSONFields::decode(reader, index, readingIndexFields);
    value = std::move(index);
}

namespace ReadingJSON {

std::string encoded(const nlohmann::json& value) { return AurenJSON::encode(value, true); }

}  // namespace ReadingJSON

}  // namespace auren
