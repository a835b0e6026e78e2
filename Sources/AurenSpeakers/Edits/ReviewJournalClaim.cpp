/*
 * Groups the unseen edits into batches in journal order, marks the batches whose sources all
 * qualify, then lets the predicates choose in turn. A batch taken by an earlier predicate is no
 * longer offered to later ones, so the order of the predicates matters.
 */
#include "AurenSpeakers/Edits/ReviewJournalClaim.hpp"

#include <algorithm>
#include <map>

namespace auren::ReviewJournalClaim {

Outcome claim(const std::vector<Predicate>& predicates, const std::set<std::string>& known,
              const std::vector<SpeakerEdit>& fresh, const std::set<std::string>& sources) {
    Outcome outcome;
    std::vector<std::vector<SpeakerEdit>> batches;
    std::map<std::string, std::size_t> batchOfKey;
    for (const SpeakerEdit& edit : fresh) {
        if (known.contains(edit.id)) continue;
        ++outcome.added;
        const std::string& key = edit.batchID ? *edit.batchID : edit.id;
        // The offered position is stored only for a new key, so batches stand in the order of
        // their first edits.
        const auto [found, inserted] = batchOfKey.try_emplace(key, batches.size());
        if (inserted) batches.emplace_back();
        batches[found->second].push_back(edit);
    }
    std::vector<bool> eligible(batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i)
        eligible[i] = std::all_of(batches[i].begin(), batches[i].end(),
                                  [&](const SpeakerEdit& edit) { return sources.contains(edit.source); });
    std::vector<bool> taken(batches.size(), false);
    for (const Predicate& accepts : predicates) {
        std::optional<std::vector<SpeakerEdit>> mine;
        // Counts down from the last batch, the newest, without the unsigned index wrapping below
        // zero. If none is accepted, an empty entry keeps the results in step with the predicates.
        for (std::size_t i = batches.size(); i-- > 0;) {
            if (taken[i] || !eligible[i] || !accepts(batches[i])) continue;
            taken[i] = true;
            outcome.claimed += static_cast<std::int64_t>(batches[i].size());
            mine = batches[i];
            break;
        }
        outcome.batches.push_back(std::move(mine));
    }
    return outcome;
}

}  // namespace auren::ReviewJournalClaim
