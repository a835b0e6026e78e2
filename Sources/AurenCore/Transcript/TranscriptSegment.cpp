#include "AurenCore/Transcript/TranscriptSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

constexpr auto transcriptSegmentFields =
    AUREN_JSON_FIELDS(TranscriptSegment, id, start, end, text, words, track, speakerID, language, fixes, removed);

void to_json(json& j, const TranscriptSegment& value) { JSONFields::encode(j, value, transcriptSegmentFields); }

void writeJSON(JSONWriter& writer, const TranscriptSegment& value) {
    JSONFields::write<transcriptSegmentFields>(writer, value);
}

void fromJSON(const JSONReader& reader, TranscriptSegment& out) {
    JSONFields::decode(reader, out, transcriptSegmentFields);
}

void readJSONMembers(JSONMembers& members, TranscriptSegment& value) {
    JSONFields::offer(members, value, transcriptSegmentFields);
}

}  // namespace auren
