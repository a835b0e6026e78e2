/*
 * Ties ControlAck to JSON through one table of its members, handed to the tree-function macro.
 */
#include "AurenCore/Recorder/ControlAck.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto controlAckFields = AUREN_JSON_FIELDS(ControlAck, id, command, result, message, handledAt);

AUREN_JSON_TREE_FUNCTIONS(ControlAck, controlAckFields)

}  // namespace auren
