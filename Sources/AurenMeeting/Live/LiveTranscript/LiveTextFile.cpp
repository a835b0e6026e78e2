#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"

#include <exception>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

using nlohmann::json;

std::optional<LiveTextFile> LiveTextFile::read(const std::filesystem::path& session) {
    try {
        const auto bytes = AtomicFile::readIfPresent(SessionPaths::liveText(session), byteLimit);
        if (!bytes) return std::nullopt;
        return AurenJSON::decode<LiveTextFile>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void to_json(json& j, const LiveTextFile& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sequence"] = value.sequence;
    j["updatedAt"] = value.updatedAt;
    j["volatile"] = value.volatileSegments;
}

void fromJSON(const JSONReader& reader, LiveTextFile& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sequence = reader.required<std::int64_t>("sequence");
    value.updatedAt = reader.required<Date>("updatedAt");
    value.volatileSegments = reader.required<std::map<std::string, std::vector<TranscriptSegment>>>("volatile");
}

}  // namespace auren
