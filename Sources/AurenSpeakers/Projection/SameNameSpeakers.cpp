/*
 * Decides which speakers of a replay state are shown as one because their names share a key. The
 * join plan gathers eligible speakers by the key of their group name and sorts each group so that
 * its first member represents the rest. It then asks for the person the group stands for. Nothing
 * passed in is changed; callers act on the returned maps.
 */
#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"

#include <algorithm>
#include <set>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::SameNameSpeakers {

std::optional<std::string> key(std::string_view name) { return Unicode::nameKey(name); }

std::optional<std::string> groupName(const ProjectionSpeakerState& speaker) {
    if (speaker.explicitName) return speaker.explicitName;
    if (speaker.isChannel) return speaker.channelName ? *speaker.channelName : std::string("Me");
    return std::nullopt;
}

bool precedes(const ProjectionSpeakerState& a, const ProjectionSpeakerState& b) {
    if (a.ordinal != b.ordinal) return a.ordinal < b.ordinal;
    return a.id < b.id;
}

Joins joins(const std::map<std::string, ProjectionSpeakerState>& speakers,
            const std::vector<ProjectionTurnState>& turns) {
    std::set<std::string> spoken;
    for (const ProjectionTurnState& turn : turns)
        if (turn.speakerID && !turn.spans.empty()) spoken.insert(*turn.speakerID);
    std::map<std::string, std::vector<ProjectionSpeakerState>> byKey;
    for (const auto& [id, speaker] : speakers) {
        // A speaker with no turn that has spans is left out unless the user made it, so an unused
        // label cannot become a representative.
        if (!spoken.contains(id) && !speaker.isUserCreated) continue;
        const auto name = groupName(speaker);
        if (!name) continue;
        if (auto nameKey = key(*name)) byKey[*nameKey].push_back(speaker);
    }
    Joins plan;
    for (auto& [nameKey, members] : byKey) {
        if (members.size() < 2) continue;
        std::set<std::string> people;
        for (const ProjectionSpeakerState& member : members)
            if (member.profileID) people.insert(*member.profileID);
        // Two different linked people block the whole group: links p1, p1 and p2 join nobody, not
        // even the two that agree.
        if (people.size() >= 2) continue;
        std::sort(members.begin(), members.end(), precedes);
        const ProjectionSpeakerState& representative = members.front();
        std::vector<std::string> ids;
        for (const ProjectionSpeakerState& member : members) ids.push_back(member.id);
        plan.memberIDs[representative.id] = ids;
        if (auto profile = person(members, representative)) plan.profileIDs[representative.id] = *profile;
        // Starts at 1 because the representative, at index 0, must not appear as absorbed.
        for (std::size_t index = 1; index < ids.size(); ++index) plan.representativeOf[ids[index]] = representative.id;
    }
    return plan;
}

std::optional<std::string> person(const std::vector<ProjectionSpeakerState>& members,
                                  const ProjectionSpeakerState& staying) {
    if (staying.profileID) return staying.profileID;
    // Sorted as a copy, so the answer does not depend on the order in which the caller passes the
    // members.
    std::vector<ProjectionSpeakerState> ordered = members;
    std::stable_sort(ordered.begin(), ordered.end(), precedes);
    for (const ProjectionSpeakerState& member : ordered)
        if (member.profileID) return member.profileID;
    return std::nullopt;
}

}  // namespace auren::SameNameSpeakers
