#pragma once

#include <string>

#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

namespace auren {

// A maintenance hold in force on a review, with the reason it shows.
struct ReviewPause {
    ReviewMaintenance::Hold hold;
    std::string reason;
    bool operator==(const ReviewPause&) const = default;
};

}  // namespace auren
