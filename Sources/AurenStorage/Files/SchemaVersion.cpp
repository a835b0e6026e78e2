#include "AurenStorage/Files/SchemaVersion.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::SchemaVersion {

using nlohmann::json;

void check(std::int64_t version, std::int64_t current, const std::string& file) {
    if (version > current) {
        throw AurenError::unavailable(file + " was written by a newer version of Murmel; update Murmel to read it.");
    }
    if (version > 0) return;
    throw AurenError::invalidInput(file + " has an unsupported schema version " + std::to_string(version) + ".");
}

std::optional<std::int64_t> probe(std::string_view data) {
    try {
        const json document = AurenJSON::parse(data);
        return JSONReader(document).required<std::int64_t>("schemaVersion");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace auren::SchemaVersion
