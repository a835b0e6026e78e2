/*
 * Converts a VoiceDescriptor to and from JSON through one field table that the macro turns into
 * functions.
 */
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto voiceDescriptorFields = AUREN_JSON_FIELDS(VoiceDescriptor, id, name, language, quality, novelty, personal);

AUREN_JSON_TREE_FUNCTIONS(VoiceDescriptor, voiceDescriptorFields)

}  // namespace auren
