#pragma once

#include <utility>
#include <variant>

#include "AurenMeeting/Workspace/Review/Speakers/ReviewAssignTarget.hpp"

namespace auren {

// What an item of a speaker menu gives the chosen turns to (held by a shared
// pointer); made only with its kind, which never changes.
class AssignChoice {
public:
    // Ask for the new speaker's name first.
    struct NewSpeaker {
        bool operator==(const NewSpeaker&) const = default;
    };
    // A target: give the turns to it at once. Compared by value.
    using Kind = std::variant<ReviewAssignTarget, NewSpeaker>;

    explicit AssignChoice(Kind kind) : kind(std::move(kind)) {}

    const Kind kind;
};

}  // namespace auren
