/*
 * Builds a display's name for people and defines its JSON form.
 */
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

std::string ScreenDisplay::label(bool severalMain) const {
    if (!isMain) return "Display " + std::to_string(number);
    // The number is left out here because a single main display needs none to be told apart.
    if (!severalMain) return "Main display";
    return "Display " + std::to_string(number) + ", main";
}

constexpr auto screenDisplayFields = AUREN_JSON_FIELDS(ScreenDisplay, id, number, isMain);

AUREN_JSON_TREE_FUNCTIONS(ScreenDisplay, screenDisplayFields)

}  // namespace auren
