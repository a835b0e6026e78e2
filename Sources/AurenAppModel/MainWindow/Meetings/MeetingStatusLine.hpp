#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The status line under the Meetings list: a running bulk operation's text,
// then what the selection calls for -- the count and size of several
// meetings, or for one meeting its running operation, its language or label
// message, its echo removal's last problem and its out-of-date transcript
// files, else its summary line. Empty without a selection or bulk work. Pure.
struct MeetingStatusLine {
    static constexpr const char* pendingExportsText =
        "The transcript files are older than the speaker labels; open Review to update them.";
    static constexpr const char* staleFilesText =
        "The transcript files are out of date; choose Update Transcript Files from the \u00B7\u00B7\u00B7 at "
        "the top of the Meetings section.";

    struct Request {
        std::optional<std::string> bulkStatus;
        std::vector<SessionSummary> selected;
        const MeetingWorkState& work;
        // Whether the one selected meeting's transcript files wait for the
        // speaker labels' update (its pending-exports mark).
        bool exportsPending = false;
        // The meetings whose transcript files the last read found out of date.
        const std::set<std::string>& staleFiles;
    };

    static std::string of(const Request& request);
};

}  // namespace auren
