#include "AurenDesktop/X11/SyntheticKeyLedger.hpp"

namespace auren {

void SyntheticKeyLedger::announce(const std::vector<Event>& events) {
    std::lock_guard lock(mutex_);
    for (const Event& event : events) tally_.expect(event.keycode, event.press);
}

bool SyntheticKeyLedger::consume(unsigned keycode, bool press) {
    std::lock_guard lock(mutex_);
    return tally_.consume(keycode, press);
}

void SyntheticKeyLedger::clear() {
    std::lock_guard lock(mutex_);
    tally_.clear();
}

void SyntheticKeyLedger::setGrabbedKey(std::optional<unsigned> keycode) {
    std::lock_guard lock(mutex_);
    grabbedKey_ = keycode;
}

std::optional<unsigned> SyntheticKeyLedger::grabbedKey() const {
    std::lock_guard lock(mutex_);
    return grabbedKey_;
}

}  // namespace auren
