#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"

#include <exception>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

using nlohmann::json;

std::optional<LiveTextFile> LiveTextFile::read(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const auto bytes = AtomicFile::readIfPresent(SessionPaths::liveText(session), byteLimit, env);
        if (!bytes) return std::nullopt;
        return AurenJSON::decode<LiveTextFile>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

constexpr auto liveTextFileFields = std::tuple_cat(
    AUREN_JSON_FIELDS(LiveTextFile, schemaVersion, sequence, updatedAt),
    std::tuple{JSONField<LiveTextFile, decltype(LiveTextFile::volatileSegments)>{"volatile",
                                                                              &LiveTextFile::volatileSegments}});

void to_json(json& j, const LiveTextFile& value) { JSONFields::encode(j, value, liveTextFileFields); }

void fromJSON(const JSONReader& reader, LiveTextFile& value) { JSONFields::decode(reader, value, liveTextFileFields); }

}  // namespace auren
