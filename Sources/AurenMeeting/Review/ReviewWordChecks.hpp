#pragma once

#include <optional>
#include <string>

#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {

// What word editing in a review needs to know about the transcript it shows
// (ReviewSession::WordChecks), read once per snapshot key.
struct ReviewWordChecks {
    std::string key;                 // the snapshot key the checks were read for
    std::optional<Transcript> base;  // the revision the transcript's fixes were made from, when it read
    bool baseUnreadable = false;     // the transcript names that revision and it did not read
    bool repeatedIDs = false;        // two segments of the transcript share an id
    std::optional<std::string> revertRefusal;  // why reverting the automatic fixes cannot keep the labels

    bool operator==(const ReviewWordChecks&) const = default;
};

}  // namespace auren
