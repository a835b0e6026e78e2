/*
 * Gives the keyframe its JSON form, with one field list behind both reading and writing.
 */
#include "AurenStorage/Session/Screen/ScreenKeyframe.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto screenKeyframeFields = AUREN_JSON_FIELDS(ScreenKeyframe, id, start, end, lines, display, bytes);

AUREN_JSON_TREE_FUNCTIONS(ScreenKeyframe, screenKeyframeFields)

}  // namespace auren
