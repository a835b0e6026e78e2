#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "AurenDesktop/X11/SyntheticKeyTally.hpp"

namespace auren {

// What the typing layer and the hold-to-talk watch share: the modifier
// releases and presses the typing layer is about to send around a typed
// text (so that the watch does not take them for the user's), and the key
// whose grab the watch holds while the key is down (which the typing layer
// lifts too, so that the typed keys reach the focused window). From any
// thread.
class SyntheticKeyLedger {
public:
    struct Event {
        unsigned keycode = 0;
        bool press = false;
    };

    // Each of `events` is about to be sent.
    void announce(const std::vector<Event>& events);
    // Whether the event seen was one announced; counted off when so.
    bool consume(unsigned keycode, bool press);
    // Forgets every announcement (the watch starts afresh).
    void clear();

    // The key whose grab is active now; none while none is.
    void setGrabbedKey(std::optional<unsigned> keycode);
    std::optional<unsigned> grabbedKey() const;

private:
    mutable std::mutex mutex_;
    SyntheticKeyTally tally_;
    std::optional<unsigned> grabbedKey_;
};

}  // namespace auren
