/*
 * Picks one job out of several kinds' offers by urgency, and tells when an automatic offer waits
 * for catch-up work alone. Both functions are pure: they read the priorities and the situation
 * flags, keep no state and can be called in either order.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobOrder.hpp"

namespace auren::BackgroundJobOrder {

std::optional<std::size_t> next(const std::vector<BackgroundJobPriority>& priorities, const Situation& situation) {
    if (situation.blocked || priorities.empty()) return std::nullopt;
    std::size_t chosen = 0;
    for (std::size_t index = 1; index < priorities.size(); ++index) {
        // The strict comparison keeps the earliest among equals: automatic, catchUp, catchUp gives
        // index 1. If that pick is then held back, nothing starts, since the less urgent ones are
        // not tried instead.
        if (priorities[index] < priorities[chosen]) chosen = index;
    }
    switch (priorities[chosen]) {
    case BackgroundJobPriority::askedFor:
        return chosen;
    case BackgroundJobPriority::catchUp:
        if (situation.askedForWaiting || situation.askedForFinding) return std::nullopt;
        return chosen;
    case BackgroundJobPriority::automatic:
        if (situation.askedForFinding || situation.catchUpPending) return std::nullopt;
        return chosen;
    }
    return std::nullopt;
}

bool heldByCatchUp(const std::vector<BackgroundJobPriority>& priorities, const Situation& situation,
                   std::size_t index) {
    if (index >= priorities.size() || priorities[index] != BackgroundJobPriority::automatic) return false;
    if (situation.blocked || situation.askedForWaiting || situation.askedForFinding) return false;
    bool catchUp = situation.catchUpPending;
    for (std::size_t other = 0; other < priorities.size(); ++other) {
        switch (priorities[other]) {
        // An asked-for pick rules the answer out at any position, while an automatic one does so
        // only ahead of `index`.
        case BackgroundJobPriority::askedFor:
            return false;
        case BackgroundJobPriority::catchUp:
            catchUp = true;
            break;
        case BackgroundJobPriority::automatic:
            if (other < index) return false;
            break;
        }
    }
    return catchUp;
}

}  // namespace auren::BackgroundJobOrder
