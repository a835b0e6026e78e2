/*
 * Reads and writes a transcript segment as JSON from one table of its members, so a member missing
 * from that table is missing from the JSON.
 */
#include "AurenCore/Transcript/TranscriptSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

constexpr auto transcriptSegmentFields =
    AUREN_JSON_FIELDS(TranscriptSegment, id, start, end, text, words, track, speakerID, language, fixes, removed);

AUREN_JSON_FIELD_FUNCTIONS_WRITING(TranscriptSegment, transcriptSegmentFields)

}  // namespace auren
