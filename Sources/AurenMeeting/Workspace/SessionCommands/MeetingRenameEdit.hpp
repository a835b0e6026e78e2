#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// One rename field of the app (the meeting screen's sheet or an in-place
// edit of a meeting-list row): the row as it was when the rename began.
struct MeetingRenameEdit {
    SessionSummary original;

    explicit MeetingRenameEdit(SessionSummary row) : original(std::move(row)) {}

    const std::string& sessionID() const noexcept { return original.id; }
    // The text the field starts with: the row's display title.
    std::string text() const { return original.displayTitle(); }
    // The request for the text typed, judged against `original`.
    std::optional<MeetingRenameRequest> request(std::string_view typed) const {
        return MeetingRenameRequest::name(typed, original);
    }

    bool operator==(const MeetingRenameEdit&) const = default;
};

}  // namespace auren
