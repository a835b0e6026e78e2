#include "AurenCore/Transcript/TranscriptWordFix.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptWordFix& value) {
    j = json::object();
    j["first"] = value.first;
    j["end"] = value.end;
    j["heard"] = value.heard;
    j["kind"] = value.kind;
    AurenJSON::encodeIfPresent(j, "heardWords", value.heardWords);
    AurenJSON::encodeIfPresent(j, "deleted", value.deleted);
}

void fromJSON(const JSONReader& reader, TranscriptWordFix& value) {
    value.first = reader.required<std::int64_t>("first");
    value.end = reader.required<std::int64_t>("end");
    value.heard = reader.required<std::string>("heard");
    value.kind = reader.required<TranscriptWordFixKind>("kind");
    value.heardWords = reader.optional<std::int64_t>("heardWords");
    value.deleted = reader.optional<bool>("deleted");
}

}  // namespace auren
