/*
 * Turns the parts of a speaker into the finished entry, filling in the two values that may be left
 * out.
 */
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"

#include <utility>

namespace auren {

// The fallbacks read this->profileID and this->id because the parts were already moved from; both
// members must stay declared before those that use them. A given but empty memberIDs is kept
// empty.
ProjectedSpeaker::ProjectedSpeaker(Parts parts)
    : id(std::move(parts.id)),
      ordinal(parts.ordinal),
      name(std::move(parts.name)),
      label(std::move(parts.label)),
      explicitName(std::move(parts.explicitName)),
      profileID(std::move(parts.profileID)),
      provenance(std::move(parts.provenance)),
      isAutomatic(parts.isAutomatic),
      effectiveProfileID(parts.effectiveProfileID ? std::move(parts.effectiveProfileID) : this->profileID),
      suggestion(std::move(parts.suggestion)),
      rejectedProfileIDs(std::move(parts.rejectedProfileIDs)),
      clusterIDs(std::move(parts.clusterIDs)),
      talkSeconds(parts.talkSeconds),
      turnCount(parts.turnCount),
      memberIDs(parts.memberIDs ? std::move(*parts.memberIDs) : std::vector<std::string>{this->id}) {}

}  // namespace auren
