#pragma once

#include <optional>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingNamingOffer.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The naming offer one listing of the sessions folder makes, and the
// dismissed offers to keep. Pure.
struct NamingOfferChoice {
    // The dismissed offers of listed meetings (all of them for an empty list).
    DismissedOffers dismissed;
    // Whether `dismissed` differs from the one given (and is to be saved).
    bool dismissedChanged = false;
    // NamingOfferPolicy's meeting when it has a labelling run; else none.
    std::optional<MeetingNamingOffer> offer;

    static NamingOfferChoice make(const std::vector<SessionSummary>& listed, const DismissedOffers& dismissed,
                                  Date now);
};

}  // namespace auren
