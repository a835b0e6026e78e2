#include "AurenDesktop/X11/SyntheticKeyTally.hpp"

namespace auren {

void SyntheticKeyTally::expect(unsigned keycode, bool press) { ++due_[{keycode, press}]; }

bool SyntheticKeyTally::consume(unsigned keycode, bool press) {
    const auto found = due_.find({keycode, press});
    if (found == due_.end()) return false;
    if (--found->second == 0) due_.erase(found);
    return true;
}

}  // namespace auren
