#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"

// Finding one's own saved batches again in a re-read speaker edit journal:
// the edits not seen before are grouped into batches (by batch id, or the
// edit's own id), and each outstanding save claims the newest eligible batch
// its predicate accepts. Pure.
namespace auren::ReviewJournalClaim {

using Predicate = std::function<bool(const std::vector<SpeakerEdit>&)>;

struct Outcome {
    std::vector<std::optional<std::vector<SpeakerEdit>>> batches;  // one per predicate, in order
    std::int64_t added = 0;    // edits of `fresh` not in `known`
    std::int64_t claimed = 0;  // edits in all claimed batches

    // New edits no predicate claimed.
    std::int64_t unclaimed() const { return added - claimed; }
    bool operator==(const Outcome&) const = default;
};

// A batch is offered only when every edit's source is in `sources`; each
// predicate sees eligible, unclaimed batches newest first until it accepts
// one, and each batch goes to one predicate at most.
Outcome claim(const std::vector<Predicate>& predicates, const std::set<std::string>& known,
              const std::vector<SpeakerEdit>& fresh, const std::set<std::string>& sources);

}  // namespace auren::ReviewJournalClaim
