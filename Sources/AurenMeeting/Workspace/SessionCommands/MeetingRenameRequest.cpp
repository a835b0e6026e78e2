/*
 * Turns the text typed into a rename field into a request, or into none when it would change
 * nothing, and builds the request that repeats a row's present naming.
 */
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"

#include "AurenMeeting/Finishing/Summary/MeetingUserName.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

std::optional<std::string> MeetingRenameRequest::typedName() const {
    if (const User* named = std::get_if<User>(&value)) return named->name;
    return std::nullopt;
}

std::optional<MeetingRenameRequest> MeetingRenameRequest::name(std::string_view typed,
                                                               const SessionSummary& summary) {
    const std::string shown = summary.displayTitle();
    if (typed == shown) return std::nullopt;
    const std::optional<std::string> cleaned = MeetingNaming::cleanUserName(typed);
    const bool userNamed = summary.nameSource.isUser();
    if (!cleaned) return userNamed ? std::optional<MeetingRenameRequest>(generated()) : std::nullopt;
    // A user-named row is compared by its stored name, any other row by the title shown, so
    // retyping a generated title does not turn it into a user's name.
    if (*cleaned == (userNamed ? summary.name : shown)) return std::nullopt;
    return user(*cleaned);
}

MeetingRenameRequest MeetingRenameRequest::retry(const SessionSummary& summary) {
    return summary.nameSource.isUser() ? user(summary.name) : generated();
}

}  // namespace auren
