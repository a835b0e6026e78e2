#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewShownTurns.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckReads.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

// Why an edit or a fix revert of some words a review shows would be refused
// by the save, dry-run against the saved transcript without writing, the
// answers kept with the word checks. A view of the review as it is when
// made: the review makes one on its main executor with what it reads; it is
// used there at once and never kept.
class ReviewWordRefusals {
public:
    // What it reads of the review.
    struct Reads {
        const SpeakerSessionSnapshot& snapshot;  // the read model last adopted
        const ReviewReading::SegmentIndex& segments;  // of the snapshot's transcript
        ReviewWordCheckReads& wordChecks;         // the checks, and the answers kept
        std::reference_wrapper<const SystemEnv> env;  // whose wall clock dates the dry runs
        ReviewShownTurns shown;                   // the edit a selection makes
    };

    explicit ReviewWordRefusals(Reads reads) : reads_(std::move(reads)) {}

    // The refusals; none before the word checks are ready.
    std::optional<std::string> wordEditRefusal(const std::vector<WordRef>& refs) const;
    std::optional<std::string> revertRefusal(const WordRef& ref) const;

private:
    Reads reads_;
};

}  // namespace auren
