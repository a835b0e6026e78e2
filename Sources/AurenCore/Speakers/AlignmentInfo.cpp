/*
 * Lists an alignment record's members for its JSON functions; the nested parameters have their own
 * list.
 */
#include "AurenCore/Speakers/AlignmentInfo.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto alignmentInfoFields = AUREN_JSON_FIELDS(AlignmentInfo, version, parameters, trackOffsets);

AUREN_JSON_TREE_FUNCTIONS(AlignmentInfo, alignmentInfoFields)

}  // namespace auren
