#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// A reference to one turn of a meeting, as the people service asks for its
// voice embedding: the turn's id in its run and its times on the meeting's
// time line. JSON {"id", "start", "end"}, all three required.
struct TurnRef {
    std::string id;
    double start = 0;  // seconds of meeting time
    double end = 0;

    TurnRef() = default;
    TurnRef(std::string id, double start, double end) : id(std::move(id)), start(start), end(end) {}
    explicit TurnRef(const ProjectedTurn& turn) : id(turn.id), start(turn.start), end(turn.end) {}

    bool operator==(const TurnRef&) const = default;
};

void to_json(nlohmann::json& j, const TurnRef& value);
void fromJSON(const JSONReader& reader, TurnRef& value);

}  // namespace auren
