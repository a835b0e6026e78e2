#include "AurenMeeting/Workspace/Speakers/NamingOfferPolicy.hpp"

#include <set>

namespace auren::NamingOfferPolicy {

namespace {

bool namingOfferIsRecent(const SessionSummary& row, Date now) {
    const bool idle = row.liveness == RecorderLiveness::exited || row.liveness == RecorderLiveness::dead;
    // Compared as a cut-off so that no difference of two dates can overflow.
    return row.labelsReadyAt && row.origin == MeetingOrigin::recorded && idle &&
           *row.labelsReadyAt >= now - recentWindow;
}

}  // namespace

std::optional<SessionSummary> offer(const std::vector<SessionSummary>& rows,
                                    const std::map<std::string, std::string>& dismissed, Date now) {
    std::optional<Date> latest;
    for (const SessionSummary& row : rows) {
        if (namingOfferIsRecent(row, now) && (!latest || *row.labelsReadyAt > *latest)) latest = row.labelsReadyAt;
    }
    if (!latest) return std::nullopt;
    const SessionSummary* picked = nullptr;
    for (const SessionSummary& row : rows) {
        if (!namingOfferIsRecent(row, now) || *row.labelsReadyAt != *latest || row.hasSpeakerEdits) continue;
        const auto entry = dismissed.find(row.id);
        const std::optional<std::string> dismissedRun =
            entry == dismissed.end() ? std::nullopt : std::optional<std::string>(entry->second);
        if (dismissedRun == row.runID) continue;
        if (!picked || row.id < picked->id) picked = &row;
    }
    if (!picked) return std::nullopt;
    return *picked;
}

std::map<std::string, std::string> pruned(const std::map<std::string, std::string>& dismissed,
                                          const std::vector<SessionSummary>& listed) {
    if (listed.empty()) return dismissed;
    std::set<std::string> ids;
    for (const SessionSummary& row : listed) ids.insert(row.id);
    std::map<std::string, std::string> kept;
    for (const auto& [id, runID] : dismissed) {
        if (ids.count(id) != 0) kept.emplace(id, runID);
    }
    return kept;
}

}  // namespace auren::NamingOfferPolicy
