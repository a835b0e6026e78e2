#pragma once

#include <map>
#include <utility>

namespace auren {

// The synthetic key events announced and not yet seen come back: how many
// presses and how many releases of each key code are still due.
class SyntheticKeyTally {
public:
    // One more event of `keycode` (a press or a release) is on its way.
    void expect(unsigned keycode, bool press);
    // Whether an event of `keycode` was still due; counts it off when so.
    bool consume(unsigned keycode, bool press);
    bool empty() const noexcept { return due_.empty(); }
    void clear() noexcept { due_.clear(); }

private:
    std::map<std::pair<unsigned, bool>, unsigned> due_;
};

}  // namespace auren
