#include "AurenCore/Transcript/TranscriptSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptSegment& value) {
    j = json::object();
    j["id"] = value.id;
    j["start"] = value.start;
    j["end"] = value.end;
    j["text"] = value.text;
    j["words"] = value.words;
    AurenJSON::encodeIfPresent(j, "track", value.track);
    AurenJSON::encodeIfPresent(j, "speakerID", value.speakerID);
    AurenJSON::encodeIfPresent(j, "language", value.language);
    AurenJSON::encodeIfPresent(j, "fixes", value.fixes);
    AurenJSON::encodeIfPresent(j, "removed", value.removed);
}

void fromJSON(const JSONReader& reader, TranscriptSegment& value) {
    value.id = reader.required<std::string>("id");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.text = reader.required<std::string>("text");
    value.words = reader.required<std::vector<TimedWord>>("words");
    value.track = reader.optional<std::string>("track");
    value.speakerID = reader.optional<std::string>("speakerID");
    value.language = reader.optional<std::string>("language");
    value.fixes = reader.optional<std::vector<TranscriptWordFix>>("fixes");
    value.removed = reader.optional<TranscriptRemovedWords>("removed");
}

}  // namespace auren
