#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/ProjectionSpeakerState.hpp"
#include "AurenSpeakers/Projection/ProjectionTurnState.hpp"

namespace auren {

// What the replay of the edit journal changes (SpeakerProjection::State).
struct ProjectionState {
    std::map<std::string, ProjectionSpeakerState> speakers;  // by speaker id
    std::vector<ProjectionTurnState> turns;
    std::map<std::string, std::size_t> turnIndex;  // turn id -> position in `turns`
    std::int64_t maxOrdinal = 0;                   // the largest speaker number handed out

    bool operator==(const ProjectionState&) const = default;
};

}  // namespace auren
