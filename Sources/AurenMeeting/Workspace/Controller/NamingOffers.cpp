/*
 * Keeps one standing offer in step with the sessions folder and reports its changes as effects. A
 * refresh takes a generation number, awaits a listing, then lets NamingOfferChoice pick from the
 * rows and the dismissed set. A refresh and a withdrawal both raise `generation_`, which makes the
 * listings begun before them stale.
 */
#include "AurenMeeting/Workspace/Controller/NamingOffers.hpp"

#include <utility>

#include "AurenMeeting/Workspace/Controller/NamingOfferChoice.hpp"

namespace auren {

NamingOffers::NamingOffers(Setup setup)
    : main_(std::move(setup.main)),
      listing_(std::move(setup.listing)),
      now_(std::move(setup.now)),
      onEffect_(std::move(setup.onEffect)),
      loadDismissed_(std::move(setup.loadDismissed)),
      saveDismissed_(std::move(setup.saveDismissed)) {}

void NamingOffers::refresh() {
    generation_ += 1;
    auren::launch(main_, refreshed(weak_from_this(), generation_, now_()));
}

Task<void> NamingOffers::refreshed(std::weak_ptr<NamingOffers> weak, std::uint64_t generation, Date refreshedAt) {
    std::optional<Task<std::vector<SessionSummary>>> listing;
    // The strong reference ends with this block, so waiting for the listing does not keep the
    // object alive.
    if (const auto self = weak.lock()) {
        listing.emplace(self->listing_->list(refreshedAt));
    } else {
        co_return;
    }
    const std::vector<SessionSummary> rows = co_await std::move(*listing);
    const auto self = weak.lock();
    // A newer refresh, or a withdrawal, has moved on.
    if (!self || self->generation_ != generation) co_return;
    self->listed(rows, refreshedAt);
}

void NamingOffers::listed(const std::vector<SessionSummary>& rows, Date refreshedAt) {
    const NamingOfferChoice choice = NamingOfferChoice::make(rows, loadDismissed(), refreshedAt);
    if (choice.dismissedChanged) saveDismissed(choice.dismissed);
    set(choice.offer);
}

void NamingOffers::set(const std::optional<MeetingNamingOffer>& offer) {
    if (offer == offer_) return;
    // Stored before `onEffect_` runs, so a callback that reads `offer()` sees the new value. When
    // one offer replaces another, only OfferNaming is sent, with no ClearNamingOffer for the old
    // one.
    const std::optional<MeetingNamingOffer> old = std::exchange(offer_, offer);
    if (offer) {
        onEffect_(MeetingEffect::OfferNaming{offer->sessionID, offer->name});
    } else if (old) {
        onEffect_(MeetingEffect::ClearNamingOffer{old->sessionID});
    }
}

void NamingOffers::withdraw(const std::string& sessionID) {
    if (!offer_ || offer_->sessionID != sessionID) return;
    DismissedOffers dismissed = loadDismissed();
    dismissed[sessionID] = offer_->runID;
    saveDismissed(dismissed);
    generation_ += 1;  // a refresh in flight is dropped
    set(std::nullopt);
}

DismissedOffers NamingOffers::loadDismissed() const {
    // Loading and saving each test their own callback, so a saved set is read back only when both
    // are given or neither is.
    return loadDismissed_ ? loadDismissed_() : dismissedInMemory_;
}

void NamingOffers::saveDismissed(const DismissedOffers& offers) {
    if (saveDismissed_) {
        saveDismissed_(offers);
    } else {
        dismissedInMemory_ = offers;
    }
}

}  // namespace auren
