#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/LockedValue.hpp"

namespace auren {

// The reasons gathered between two polls, in order of first arrival and each
// once, until the buffer is closed; shared by the watchers' handlers and the
// poller.
class ReasonBuffer {
public:
    void add(std::string_view reason) {
        state_.withLock([reason](State& state) {
            if (state.closed || std::find(state.reasons.begin(), state.reasons.end(), reason) != state.reasons.end()) {
                return;
            }
            state.reasons.emplace_back(reason);
        });
    }

    // The reasons gathered so far; the buffer is left empty.
    std::vector<std::string> take() {
        return state_.withLock([](State& state) { return std::exchange(state.reasons, {}); });
    }

    // Nothing is gathered any more.
    void close() {
        state_.withLock([](State& state) {
            state.closed = true;
            state.reasons.clear();
        });
    }

private:
    struct State {
        std::vector<std::string> reasons;
        bool closed = false;
    };
    LockedValue<State> state_{State{}};
};

}  // namespace auren
