/*
 * Gives a text line its JSON form, with one field list behind both reading and writing.
 */
#include "AurenStorage/Session/Screen/ScreenTextLine.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto screenTextLineFields = AUREN_JSON_FIELDS(ScreenTextLine, text, x, y, width, height, confidence);

AUREN_JSON_TREE_FUNCTIONS(ScreenTextLine, screenTextLineFields)

}  // namespace auren
