/*
 * Names the fields of SpeechCapabilities in one list, from which the macro makes the type's JSON
 * functions.
 */
#include "AurenCore/Transcript/SpeechCapabilities.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto speechCapabilitiesFields =
    AUREN_JSON_FIELDS(SpeechCapabilities, backend, isAvailable, supportedLocales, installedLocales);

AUREN_JSON_TREE_FUNCTIONS(SpeechCapabilities, speechCapabilitiesFields)

}  // namespace auren
