/*
 * Parks a report that arrives while the quit question is open and hands it back at most once, when
 * the answer is to stay.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkReportHold.hpp"

#include <utility>

namespace auren {

std::optional<MeetingBulkReportHold::Report> MeetingBulkReportHold::runEnded(std::optional<Report> report,
                                                                              bool quitting) {
    if (!quitting) return report;
    held = std::move(report);
    return std::nullopt;
}

std::optional<MeetingBulkReportHold::Report> MeetingBulkReportHold::quitEnded(bool terminating) {
    // Emptied before the answer is looked at, so a report dropped on termination cannot turn up
    // again after a later question.
    std::optional<Report> report = std::exchange(held, std::nullopt);
    if (terminating) return std::nullopt;
    return report;
}

}  // namespace auren
