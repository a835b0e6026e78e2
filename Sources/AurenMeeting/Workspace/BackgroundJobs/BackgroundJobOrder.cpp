#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobOrder.hpp"

namespace auren::BackgroundJobOrder {

std::optional<std::size_t> next(const std::vector<BackgroundJobPriority>& priorities, const Situation& situation) {
    if (situation.blocked || priorities.empty()) return std::nullopt;
    std::size_t chosen = 0;
    for (std::size_t index = 1; index < priorities.size(); ++index) {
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

}  // namespace auren::BackgroundJobOrder
