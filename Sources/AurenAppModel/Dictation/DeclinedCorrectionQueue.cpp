/*
 * Keeps declined corrections in a vector whose front is the next one to offer. `receive` adds or
 * replaces rules, `prefill` peeks at the front, and `resolve` and `skip` take items out. Heard
 * phrases are matched in normalized form on both sides, so spellings that normalize alike count as
 * one phrase.
 */
#include "AurenAppModel/Dictation/DeclinedCorrectionQueue.hpp"

#include <algorithm>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

std::optional<std::string> DeclinedCorrectionQueue::PendingEdit::transcript(const std::optional<UUID>& id,
                                                                            std::string_view lastRecognized) const {
    // The absent id is refused first: two empty optionals compare equal, so an edit without a
    // dictation would otherwise match a caller without one.
    if (!id || id != dictation || lastRecognized != recognized) return std::nullopt;
    return edited;
}

DeclinedCorrectionQueue::DeclinedCorrectionQueue(const std::vector<Correction>& pending) {
    items_.reserve(pending.size());
    // Equal heard phrases are not merged here, unlike in `receive`; `resolve` then removes only
    // the first of them.
    for (const Correction& correction : pending) items_.push_back(Item{correction, std::nullopt});
}

std::vector<Correction> DeclinedCorrectionQueue::pending() const {
    std::vector<Correction> result;
    result.reserve(items_.size());
    for (const Item& item : items_) result.push_back(item.correction);
    return result;
}

void DeclinedCorrectionQueue::receive(const std::vector<Correction>& rules, const std::optional<PendingEdit>& edit) {
    for (const Correction& rule : rules) {
        const std::string heard = CorrectionList::normalized(rule.heard);
        const auto same = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
            return CorrectionList::normalized(item.correction.heard) == heard;
        });
        // Replacing in place keeps the turn: with A and B waiting, a new rule for A's phrase still
        // comes before B, now with the new edit, even an empty one. Rules repeated within one call
        // fold the same way, the last one winning.
        if (same != items_.end()) {
            *same = Item{rule, edit};
        } else {
            items_.push_back(Item{rule, edit});
        }
    }
}

std::optional<Correction> DeclinedCorrectionQueue::prefill(std::string_view heard, std::string_view meant) const {
    if (items_.empty() || !Unicode::isBlank(heard) || !Unicode::isBlank(meant)) return std::nullopt;
    return items_.front().correction;
}

std::optional<DeclinedCorrectionQueue::Item> DeclinedCorrectionQueue::resolve(const Correction& added) {
    const std::string heard = CorrectionList::normalized(added.heard);
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
        return CorrectionList::normalized(item.correction.heard) == heard;
    });
    if (found == items_.end()) return std::nullopt;
    // Moved out before the erase, which destroys the element and invalidates `found`.
    Item item = std::move(*found);
    items_.erase(found);
    return item;
}

std::optional<Correction> DeclinedCorrectionQueue::skip() {
    if (items_.empty()) return std::nullopt;
    Correction first = std::move(items_.front().correction);
    items_.erase(items_.begin());
    return first;
}

}  // namespace auren
