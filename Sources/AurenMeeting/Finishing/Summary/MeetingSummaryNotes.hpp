#pragma once

#include <string>
#include <vector>

namespace auren {

// A summary model's answer to a request for notes: short texts, and whether
// the model says it cannot do it.
struct MeetingSummaryNotes {
    std::vector<std::string> notes;
    bool refused = false;

    bool operator==(const MeetingSummaryNotes&) const = default;
};

}  // namespace auren
