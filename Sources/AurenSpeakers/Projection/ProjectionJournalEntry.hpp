#pragma once

#include <optional>
#include <string>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"

namespace auren {

// One edit of this run's journal (SpeakerProjection::JournalEntry).
struct ProjectionJournalEntry {
    std::string id;  // the edit id
    SpeakerEditAction action;
    std::optional<std::string> expected;  // the projection fingerprint it was made against
    std::optional<std::string> batchID;   // shared by the edits of one user action

    bool operator==(const ProjectionJournalEntry&) const = default;
};

}  // namespace auren
