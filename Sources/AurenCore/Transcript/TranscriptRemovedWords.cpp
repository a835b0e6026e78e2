/*
 * Reads and writes TranscriptRemovedWords through one shared field list, so a field added there
 * reaches the tree, the direct writer and the decoder alike.
 */
#include "AurenCore/Transcript/TranscriptRemovedWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

constexpr auto transcriptRemovedWordsFields = AUREN_JSON_FIELDS(TranscriptRemovedWords, text, words, fixes, fixed);

void to_json(json& j, const TranscriptRemovedWords& value) {
    JSONFields::encode(j, value, transcriptRemovedWordsFields);
}

void writeJSON(JSONWriter& writer, const TranscriptRemovedWords& value) {
    // The list is a template argument here, so it must stay a compile-time constant.
    JSONFields::write<transcriptRemovedWordsFields>(writer, value);
}

void fromJSON(const JSONReader& reader, TranscriptRemovedWords& out) {
    JSONFields::decode(reader, out, transcriptRemovedWordsFields);
}

}  // namespace auren
