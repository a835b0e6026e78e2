#include "AurenCore/TextRepair/ModelDescriptor.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto modelDescriptorFields = AUREN_JSON_FIELDS(ModelDescriptor, id, revision, sha256);

AUREN_JSON_TREE_FUNCTIONS(ModelDescriptor, modelDescriptorFields)

}  // namespace auren
