/*
 * Keeps one use per session id and calls back only after the map has changed, so a callback that
 * reads the registry sees the new state. A use runs from `beginUsing`, perhaps through
 * `continueUsing`, to `endUsing`.
 */
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"

#include <utility>

namespace auren {

SessionUses::SessionUses(Setup setup)
    : onChanged_(setup.onChanged ? std::move(setup.onChanged) : [] {}),
      onEnded_(setup.onEnded ? std::move(setup.onEnded) : [] {}) {}

bool SessionUses::beginUsing(const std::string& id, const std::string& use) {
    if (uses_.contains(id)) return false;
    uses_.emplace(id, use);
    onChanged_();
    return true;
}

std::set<std::string> SessionUses::beginUsing(const std::vector<std::string>& ids, const std::string& use) {
    std::set<std::string> recorded;
    for (const std::string& id : ids) {
        // An id in use, or repeated in the list, is not inserted again: {a, a, b} with b in use
        // records just a.
        if (uses_.emplace(id, use).second) recorded.insert(id);
    }
    if (!recorded.empty()) onChanged_();
    return recorded;
}

bool SessionUses::continueUsing(const std::string& id, const std::string& use) {
    const auto found = uses_.find(id);
    if (found == uses_.end()) return false;
    found->second = use;
    onChanged_();
    return true;
}

void SessionUses::endUsing(const std::string& id) {
    if (uses_.erase(id) == 0) return;
    onChanged_();
    onEnded_();
}

std::optional<std::string> SessionUses::use(const std::string& of) const {
    const auto found = uses_.find(of);
    if (found == uses_.end()) return std::nullopt;
    return found->second;
}

}  // namespace auren
