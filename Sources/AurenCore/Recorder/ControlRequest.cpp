/*
 * Ties ControlRequest to JSON through one member table; accepting or refusing a request is no part
 * of it.
 */
#include "AurenCore/Recorder/ControlRequest.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto controlRequestFields =
    AUREN_JSON_FIELDS(ControlRequest, schemaVersion, id, sessionID, command, label, createdAt, sentAtNanos, sender);

AUREN_JSON_TREE_FUNCTIONS(ControlRequest, controlRequestFields)

}  // namespace auren
