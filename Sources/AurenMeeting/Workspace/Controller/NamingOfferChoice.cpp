/*
 * Prunes the dismissed offers first, then asks the policy with the pruned set, so the offer and
 * the set to be saved rest on the same listing.
 */
#include "AurenMeeting/Workspace/Controller/NamingOfferChoice.hpp"

#include "AurenMeeting/Workspace/Speakers/NamingOfferPolicy.hpp"

namespace auren {

NamingOfferChoice NamingOfferChoice::make(const std::vector<SessionSummary>& listed, const DismissedOffers& dismissed,
                                          Date now) {
    NamingOfferChoice choice;
    choice.dismissed = NamingOfferPolicy::pruned(dismissed, listed);
    choice.dismissedChanged = choice.dismissed != dismissed;
    const auto meeting = NamingOfferPolicy::offer(listed, choice.dismissed, now);
    // A meeting without a run gives no offer.
    if (meeting && meeting->runID) choice.offer = MeetingNamingOffer{meeting->id, meeting->name, *meeting->runID};
    return choice;
}

}  // namespace auren
