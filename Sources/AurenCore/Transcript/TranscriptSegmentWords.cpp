/*
 * Converts one form of a segment's content to and from JSON. The tree, the direct writer and the
 * reader share a single field table, so a member added there reaches all three and their key names
 * cannot drift apart.
 */
#include "AurenCore/Transcript/TranscriptSegmentWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

constexpr auto transcriptSegmentWordsFields = AUREN_JSON_FIELDS(TranscriptSegmentWords, text, words, fixes);

void to_json(json& j, const TranscriptSegmentWords& value) {
    JSONFields::encode(j, value, transcriptSegmentWordsFields);
}

void writeJSON(JSONWriter& writer, const TranscriptSegmentWords& value) {
    JSONFields::write<transcriptSegmentWordsFields>(writer, value);
}

void fromJSON(const JSONReader& reader, TranscriptSegmentWords& out) {
    JSONFields::decode(reader, out, transcriptSegmentWordsFields);
}

}  // namespace auren
