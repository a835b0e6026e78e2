#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenSpeakers/Projection/ProjectionSpeakerState.hpp"
#include "AurenSpeakers/Projection/ProjectionTurnState.hpp"

namespace auren {

// Speakers the user gave one name are shown as one speaker. Pure functions.
namespace SameNameSpeakers {

// The comparison key of every speaker and person name (Unicode::nameKey):
// nothing for a blank name.
std::optional<std::string> key(std::string_view name);

// The name by which same-name speakers are found: the user's name, else a
// channel's name ("Me" for a channel without one); nothing for any other
// speaker, also one named only through a person or a voice match.
std::optional<std::string> groupName(const ProjectionSpeakerState& speaker);

// Which speakers are shown as one. Members are ordered by ordinal, then id;
// the first is the representative. A speaker of no joined group is in none
// of the maps; three empty maps join nothing.
struct Joins {
    std::map<std::string, std::string> representativeOf;           // absorbed member -> representative
    std::map<std::string, std::vector<std::string>> memberIDs;      // representative -> whole group
    std::map<std::string, std::string> profileIDs;                  // representative -> the group's person
    bool operator==(const Joins&) const = default;
};

// The join plan of a replay state: speakers with words of their own (or
// made by the user) whose group names share a key, unless two of them are
// linked to different people.
Joins joins(const std::map<std::string, ProjectionSpeakerState>& speakers,
            const std::vector<ProjectionTurnState>& turns);

// The person a joined group stands for: the staying speaker's, else that of
// the first linked member in member order.
std::optional<std::string> person(const std::vector<ProjectionSpeakerState>& members,
                                  const ProjectionSpeakerState& staying);

// Member order: ordinal ascending, then id.
bool precedes(const ProjectionSpeakerState& a, const ProjectionSpeakerState& b);

}  // namespace SameNameSpeakers

}  // namespace auren
