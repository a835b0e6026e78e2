#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEffect.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingNamingOffer.hpp"
#include "AurenMeeting/Workspace/Controller/SessionListing.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The meeting controller's standing offer to name the speakers of the
// meeting labelled last, and the offers the user turned down. Every member
// runs on `main`; its refreshes hold it weakly.
class NamingOffers : public std::enable_shared_from_this<NamingOffers> {
public:
    struct Setup {
        std::shared_ptr<Executor> main;
        std::shared_ptr<const SessionListing> listing;
        std::function<Date()> now;
        // Told each offer made (OfferNaming) and withdrawn (ClearNamingOffer).
        std::function<void(const MeetingEffect&)> onEffect;
        // The dismissed offers; empty: kept in memory only.
        std::function<DismissedOffers()> loadDismissed{};
        std::function<void(const DismissedOffers&)> saveDismissed{};
    };

    explicit NamingOffers(Setup setup);

    const std::optional<MeetingNamingOffer>& offer() const noexcept { return offer_; }

    // Recomputes the offer from a listing made off the main executor; only
    // the newest refresh applies its answer.
    void refresh();
    // The user turned down the offer for `sessionID`: remembered as
    // dismissed with its run, withdrawn, and a refresh in flight dropped.
    // Nothing when the offer is of another meeting or there is none.
    void withdraw(const std::string& sessionID);

private:
    static Task<void> refreshed(std::weak_ptr<NamingOffers> weak, std::uint64_t generation, Date refreshedAt);
    void listed(const std::vector<SessionSummary>& rows, Date refreshedAt);
    void set(const std::optional<MeetingNamingOffer>& offer);
    DismissedOffers loadDismissed() const;
    void saveDismissed(const DismissedOffers& offers);

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<const SessionListing> listing_;
    const std::function<Date()> now_;
    const std::function<void(const MeetingEffect&)> onEffect_;
    const std::function<DismissedOffers()> loadDismissed_;
    const std::function<void(const DismissedOffers&)> saveDismissed_;

    std::optional<MeetingNamingOffer> offer_;
    std::uint64_t generation_ = 0;
    DismissedOffers dismissedInMemory_;
};

}  // namespace auren
