/*
 * Turns successive readings of the meetings into the ids that have just become finished. Two sets
 * carry the memory between calls: ids already seen, and ids seen in progress and still followed. A
 * whole listing updates both sets and drops what is gone, while a re-reading touches followed ids
 * only. Until the first listing nothing is followed, so a re-reading before it returns nothing.
 */
#include "AurenMeeting/Workspace/Jobs/MeetingArrivals.hpp"

#include <chrono>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

namespace auren {

MeetingArrivals::Row MeetingArrivals::Row::of(const SessionSummary& summary) {
    return Row{
        .sessionID = summary.id,
        .createdAt = summary.createdAt,
        .finished = DeepTranscriptionSchedule::isFinished(summary.state, summary.audioDeleted),
        .inProgress = summary.state == SessionState::recording || summary.state == SessionState::processing,
    };
}

// Finished counts as an arrival only for an id that is new or was followed. One that ended as
// interrupted stops being followed, so if it turns up finished later it is not reported.
bool MeetingArrivals::seen(const Row& row) {
    const bool known = known_.contains(row.sessionID);
    const bool followed = inProgress_.contains(row.sessionID);
    known_.insert(row.sessionID);
    if (row.inProgress) {
        // A known id that is not followed stays that way, so a finished meeting that is processed
        // again is not reported twice.
        if (!known || followed) inProgress_.insert(row.sessionID);
        return false;
    }
    inProgress_.erase(row.sessionID);
    return row.finished && (!known || followed);
}

std::vector<std::string> MeetingArrivals::listed(const std::vector<Row>& rows) {
    std::vector<std::string> arrived;
    std::set<std::string> present;
    for (const Row& row : rows) {
        present.insert(row.sessionID);
        if (!started_) {
            known_.insert(row.sessionID);
            if (row.inProgress) inProgress_.insert(row.sessionID);
            // Creation dates hold whole seconds, so with a start at 10:00:05.7 a meeting dated
            // 10:00:05 still counts.
            if (row.finished && row.createdAt >= std::chrono::floor<std::chrono::seconds>(since_)) {
                arrived.push_back(row.sessionID);
            }
            continue;
        }
        if (seen(row)) arrived.push_back(row.sessionID);
    }
    started_ = true;
    // An id that disappears and comes back counts as new.
    std::erase_if(known_, [&](const std::string& id) { return !present.contains(id); });
    std::erase_if(inProgress_, [&](const std::string& id) { return !present.contains(id); });
    return arrived;
}

std::vector<std::string> MeetingArrivals::readAgain(const std::vector<Row>& rows) {
    // A copy, because seen() erases from the live set during the loop and the second loop still
    // needs every id followed at the start.
    const std::set<std::string> followed = inProgress_;
    std::vector<std::string> arrived;
    std::set<std::string> present;
    for (const Row& row : rows) {
        if (!followed.contains(row.sessionID)) continue;
        present.insert(row.sessionID);
        if (seen(row)) arrived.push_back(row.sessionID);
    }
    for (const std::string& id : followed) {
        if (present.contains(id)) continue;
        known_.erase(id);
        inProgress_.erase(id);
    }
    return arrived;
}

}  // namespace auren
