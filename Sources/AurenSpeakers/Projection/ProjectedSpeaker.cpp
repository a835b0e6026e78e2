#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"

#include <utility>

namespace auren {

ProjectedSpeaker::ProjectedSpeaker(std::string id, std::int64_t ordinal, std::string name, std::string label,
                                   std::optional<std::string> explicitName, std::optional<std::string> profileID,
                                   LabelProvenance provenance, bool isAutomatic,
                                   std::optional<SpeakerMatch> suggestion,
                                   std::vector<std::string> rejectedProfileIDs, std::vector<std::string> clusterIDs,
                                   double talkSeconds, std::int64_t turnCount,
                                   std::optional<std::string> effectiveProfileID,
                                   std::optional<std::vector<std::string>> memberIDs)
    : id(std::move(id)),
      ordinal(ordinal),
      name(std::move(name)),
      label(std::move(label)),
      explicitName(std::move(explicitName)),
      profileID(std::move(profileID)),
      provenance(std::move(provenance)),
      isAutomatic(isAutomatic),
      effectiveProfileID(effectiveProfileID ? std::move(effectiveProfileID) : this->profileID),
      suggestion(std::move(suggestion)),
      rejectedProfileIDs(std::move(rejectedProfileIDs)),
      clusterIDs(std::move(clusterIDs)),
      talkSeconds(talkSeconds),
      turnCount(turnCount),
      memberIDs(memberIDs ? std::move(*memberIDs) : std::vector<std::string>{this->id}) {}

}  // namespace auren
