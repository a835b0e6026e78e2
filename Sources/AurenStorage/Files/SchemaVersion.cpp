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
    const auto document = AurenJSON::orNothing([&] { return AurenJSON::parse(data); });
    if (!document) return std::nullopt;
    return versionOf(*document);
}

std::optional<std::int64_t> versionOf(const json& document) {
    return AurenJSON::orNothing([&] { return JSONReader(document).required<std::int64_t>("schemaVersion"); });
}

AurenError damaged(const std::string& name, DamageMessage damage, const JSONDecodingError* error) {
    return AtomicFile::damaged(name, damage == DamageMessage::detailed ? error : nullptr);
}

}  // namespace auren::SchemaVersion
