#include "AurenCore/Transcript/Transcript.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONPartsWriter.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

std::string Transcript::text() const {
    std::string result;
    bool first = true;
    for (const auto& segment : segments) {
        if (segment.removed) continue;
        if (!first) result.push_back(' ');
        result += segment.text;
        first = false;
    }
    return result;
}

void to_json(json& j, const Transcript& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["id"] = value.id;
    j["createdAt"] = value.createdAt;
    j["source"] = value.source;
    j["locale"] = value.locale;
    j["backend"] = value.backend;
    j["segments"] = value.segments;
    AurenJSON::encodeIfPresent(j, "languages", value.languages);
    AurenJSON::encodeIfPresent(j, "fixedFrom", value.fixedFrom);
    AurenJSON::encodeIfPresent(j, "liveCorrectedFrom", value.liveCorrectedFrom);
    AurenJSON::encodeIfPresent(j, "engine", value.engine);
}

namespace {

// A little more than the text of a transcript usually takes: its words are
// most of it.
std::size_t transcriptTextEstimate(const Transcript& value, bool pretty) {
    const std::size_t perWord = pretty ? 240 : 130;
    const std::size_t perSegment = pretty ? 400 : 220;
    std::size_t bytes = 1024;
    for (const auto& segment : value.segments) {
        bytes += perSegment + segment.text.size() + segment.words.size() * perWord;
    }
    return bytes;
}

}  // namespace

void writeJSON(JSONWriter& writer, const Transcript& value) {
    writer.reserve(transcriptTextEstimate(value, writer.pretty()));
    writer.beginObject();
    writeMember(writer, "backend", value.backend);
    writeMember(writer, "createdAt", value.createdAt);
    writeMemberIfPresent(writer, "engine", value.engine);
    writeMemberIfPresent(writer, "fixedFrom", value.fixedFrom);
    writeMember(writer, "id", value.id);
    writeMemberIfPresent(writer, "languages", value.languages);
    writeMemberIfPresent(writer, "liveCorrectedFrom", value.liveCorrectedFrom);
    writeMember(writer, "locale", value.locale);
    writeMember(writer, "schemaVersion", value.schemaVersion);
    writeMember(writer, "segments", value.segments);
    writeMember(writer, "source", value.source);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, Transcript& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.createdAt = reader.required<Date>("createdAt");
    value.source = reader.required<std::string>("source");
    value.locale = reader.required<std::string>("locale");
    value.backend = reader.required<SpeechBackend>("backend");
    value.segments = reader.required<std::vector<TranscriptSegment>>("segments");
    value.languages = reader.optional<std::vector<std::string>>("languages");
    value.fixedFrom = reader.optional<std::string>("fixedFrom");
    value.liveCorrectedFrom = reader.optional<std::string>("liveCorrectedFrom");
    value.engine = reader.optional<std::string>("engine");
}

void readJSONMembers(JSONMembers& members, Transcript& value) {
    members.required("schemaVersion", value.schemaVersion);
    members.required("id", value.id);
    members.required("createdAt", value.createdAt);
    members.required("source", value.source);
    members.required("locale", value.locale);
    members.required("backend", value.backend);
    members.required("segments", value.segments);
    members.optional("languages", value.languages);
    members.optional("fixedFrom", value.fixedFrom);
    members.optional("liveCorrectedFrom", value.liveCorrectedFrom);
    members.optional("engine", value.engine);
}

JSONLargeList<TranscriptSegment> largeJSONList(Transcript& value) { return {"segments", &value.segments}; }

JSONLargeListView<TranscriptSegment> largeJSONList(const Transcript& value) { return {"segments", &value.segments}; }

}  // namespace auren
