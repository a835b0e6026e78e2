/*
 * Maps an event's four members to and from JSON through one field table, which the tree functions
 * and the member-wise reader share.
 */
#include "AurenStorage/Session/ArchiveEvent.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto archiveEventFields = AUREN_JSON_FIELDS(ArchiveEvent, sequence, at, kind, details);

AUREN_JSON_TREE_FUNCTIONS(ArchiveEvent, archiveEventFields)

void readJSONMembers(JSONMembers& members, ArchiveEvent& value) {
    JSONFields::offer(members, value, archiveEventFields);
}

}  // namespace auren
