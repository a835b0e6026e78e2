/*
 * Codes one journal edit as JSON from one field list; the nested action brings its own coding.
 */
#include "AurenCore/Speakers/SpeakerEdit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto speakerEditFields =
    AUREN_JSON_FIELDS(SpeakerEdit, schemaVersion, id, baseRunID, at, source, action, expected, batchID);

AUREN_JSON_TREE_FUNCTIONS(SpeakerEdit, speakerEditFields)

}  // namespace auren
