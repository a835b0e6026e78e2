#include "AurenContent/ReadingLibrary/ReadingIndex.hpp"

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void to_json(nlohmann::json& j, const ReadingIndex& value) {
    j = {{"kind", value.kind}, {"schemaVersion", value.schemaVersion}, {"entries", value.entries}};
}

void fromJSON(const JSONReader& reader, ReadingIndex& value) {
    ReadingIndex index;
    index.kind = reader.required<std::string>("kind");
    index.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    index.entries = reader.required<std::vector<ReadingEntry>>("entries");
    value = std::move(index);
}

namespace ReadingJSON {

std::string encoded(const nlohmann::json& value) { return AurenJSON::encode(value, true); }

}  // namespace ReadingJSON

}  // namespace auren
