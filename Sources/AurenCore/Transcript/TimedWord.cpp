/*
 * Names the fields of TimedWord in one list, which the macro takes to make the type's JSON
 * functions.
 */
#include "AurenCore/Transcript/TimedWord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

constexpr auto timedWordFields = AUREN_JSON_FIELDS(TimedWord, text, start, end, utf16Offset, utf16Length, confidence);

AUREN_JSON_FIELD_FUNCTIONS_WRITING(TimedWord, timedWordFields)

}  // namespace auren
