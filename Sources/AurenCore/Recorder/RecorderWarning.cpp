/*
 * Ties RecorderWarning to JSON through one table of its members, handed to the tree-function
 * macro.
 */
#include "AurenCore/Recorder/RecorderWarning.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto recorderWarningFields = AUREN_JSON_FIELDS(RecorderWarning, code, message, since);

AUREN_JSON_TREE_FUNCTIONS(RecorderWarning, recorderWarningFields)

}  // namespace auren
