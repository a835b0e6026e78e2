/*
 * Turns an install marker into JSON text and reads it back; a field that decode rejects throws, so
 * the caller gets a whole marker or none.
 */
#include "AurenSynthesis/NaturalVoices/NaturalVoiceMarker.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::NaturalVoiceModels {

std::string Marker::encoded() const {
    nlohmann::json value = nlohmann::json::object();
    value["schemaVersion"] = schemaVersion;
    value["pack"] = std::string(naturalVoicePackRawValue(pack));
    value["repository"] = repository;
    // An absent revision or inventory leaves its key out instead of writing null, and decode reads
    // the missing key back as an empty optional.
    if (revision) value["revision"] = *revision;
    value["installedAt"] = ISO8601::format(installedAt);
    if (files) value["files"] = *files;
    return AurenJSON::encode(value, true);
}

Marker Marker::decode(std::string_view text) {
    const nlohmann::json document = AurenJSON::parse(text);
    const JSONReader reader(document);
    Marker marker;
    marker.schemaVersion = reader.required<int>("schemaVersion");
    const JSONReader pack = reader.at("pack");
    const std::optional<NaturalVoicePack> known = naturalVoicePack(pack.decode<std::string>());
    // Failing through the `pack` reader, not the outer one, ties the error to that field.
    if (!known) pack.fail("not a natural voice pack");
    marker.pack = *known;
    marker.repository = reader.required<std::string>("repository");
    marker.revision = reader.optional<std::string>("revision");
    marker.installedAt = reader.required<Date>("installedAt");
    marker.files = reader.optional<std::map<std::string, std::int64_t>>("files");
    return marker;
}

}  // namespace auren::NaturalVoiceModels
