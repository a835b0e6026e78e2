/*
 * Codes the saved timing of a turn as JSON, from one list of its fields.
 */
#include "AurenCore/Speakers/SpeakerTurnTimes.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto speakerTurnTimesFields = AUREN_JSON_FIELDS(SpeakerTurnTimes, turnID, spans, start, end, timing);

AUREN_JSON_TREE_FUNCTIONS(SpeakerTurnTimes, speakerTurnTimesFields)

}  // namespace auren
