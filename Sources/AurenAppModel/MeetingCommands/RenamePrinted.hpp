#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "AurenAppModel/MeetingCommands/CommandPrinted.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"

namespace auren {

// What the app reads from the document `session rename --json` prints: the
// whole outcome, and the same bytes read as any command's document.
struct RenamePrinted {
    // Documents larger than this give no outcome.
    static constexpr std::size_t maxOutcomeBytes = 1'048'576;

    // The document decoded, dates in ISO 8601; none when it is too large or
    // does not decode.
    std::optional<SessionRenameCommand::Outcome> outcome;
    // Its "summary", "message" and "runID", however large it is.
    CommandPrinted printed;

    // Never fails.
    explicit RenamePrinted(std::string_view data);
    RenamePrinted() = default;

    bool operator==(const RenamePrinted&) const = default;
};

}  // namespace auren
