/*
 * Builds the chunk record's JSON functions from one field table, so reading and writing agree on
 * the same nine members.
 */
#include "AurenStorage/Session/AudioChunkRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto audioChunkRecordFields =
    AUREN_JSON_FIELDS(AudioChunkRecord, id, track, relativePath, start, end, sampleRate, channels, frameCount, sha256);

AUREN_JSON_FIELD_FUNCTIONS_WRITING(AudioChunkRecord, audioChunkRecordFields)

}  // namespace auren
