/*
 * Defines WordSpan's JSON conversions from one field table, the reading straight from parser
 * events among them.
 */
#include "AurenCore/Speakers/WordSpan.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

constexpr auto wordSpanFields = AUREN_JSON_FIELDS(WordSpan, segmentID, first, end);

AUREN_JSON_FIELD_FUNCTIONS(WordSpan, wordSpanFields)

}  // namespace auren
