#pragma once

#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"

namespace auren {

struct SessionSummary;

// Which meetings of the sessions folder became finished while the app runs
// without its own recorder ending them: a meeting another process imported
// or recorded (the tool's `session import`, `record`). The app lists the
// folder when it changes, reads the meetings still in progress again every
// little while (their end changes nothing the folder's own listing sees),
// and treats each meeting this names as a meeting that just ended. The first
// listing names only the finished meetings made since the app began to
// follow the folder (the launch's pass over the older meetings sees the
// others). Pure: the caller lists and reads.
class MeetingArrivals {
public:
    // What a listing tells of one meeting.
    struct Row {
        std::string sessionID;
        Date createdAt{};
        bool finished = false;    // finished with its audio kept
        bool inProgress = false;  // still being recorded or processed

        bool operator==(const Row&) const = default;

        static Row of(const SessionSummary& summary);
    };

    // Follows the folder from `since` on: a meeting made in that second or
    // later counts as new at the first listing (meetings are dated to the
    // second).
    explicit MeetingArrivals(Date since = {}) : since_(since) {}

    // The first listing was handed in.
    bool started() const noexcept { return started_; }

    // A listing of the whole folder: the meetings that became finished since
    // the last listing or reading, in the listing's order (new ones already
    // finished, and those in progress before that are finished now). New
    // meetings in progress are followed; meetings gone are forgotten. The
    // first listing names the finished ones made since `since` and follows
    // those in progress.
    std::vector<std::string> listed(const std::vector<Row>& rows);

    // The meetings in progress read again (those not among `rows` are gone):
    // the ones that are finished now, in the order of `rows`. A meeting that
    // ended otherwise (interrupted, failed) is no longer followed.
    std::vector<std::string> readAgain(const std::vector<Row>& rows);

    // The meetings followed until they end.
    const std::set<std::string>& inProgress() const noexcept { return inProgress_; }

private:
    // One meeting of a listing or reading; true when it became finished.
    bool seen(const Row& row);

    Date since_;
    bool started_ = false;
    std::set<std::string> known_;
    std::set<std::string> inProgress_;
};

}  // namespace auren
