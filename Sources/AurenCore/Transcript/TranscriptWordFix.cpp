/*
 * Converts a word fix to and from JSON, with one field table behind the tree, the direct writer
 * and the reader. The word indices pass through as plain numbers, so a reader of the result must
 * still check them against the segment.
 */
#include "AurenCore/Transcript/TranscriptWordFix.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

constexpr auto transcriptWordFixFields =
    AUREN_JSON_FIELDS(TranscriptWordFix, first, end, heard, kind, heardWords, deleted);

void to_json(json& j, const TranscriptWordFix& value) { JSONFields::encode(j, value, transcriptWordFixFields); }

void writeJSON(JSONWriter& writer, const TranscriptWordFix& value) {
    JSONFields::write<transcriptWordFixFields>(writer, value);
}

void fromJSON(const JSONReader& reader, TranscriptWordFix& out) {
    JSONFields::decode(reader, out, transcriptWordFixFields);
}

}  // namespace auren
