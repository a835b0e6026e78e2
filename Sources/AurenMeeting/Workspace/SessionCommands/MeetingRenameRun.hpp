#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"

namespace auren {

struct SessionSummary;

// The app's side of a rename run by the tool: the tool's arguments for a
// request and the alert its outcome calls for.
namespace MeetingRenameRun {

// An alert to show: its title and its text.
struct Alert {
    std::string title;
    std::string text;
    bool operator==(const Alert&) const = default;
};

// The tool's arguments after the program's name, eight strings: the
// options first, then "--", the folder's path and, for a `user` request,
// the name; so neither the path nor the name is ever read as an option.
std::vector<std::string> arguments(const std::filesystem::path& session, const MeetingRenameRequest& request,
                                   const std::string& expectedID);

// The name of the menu item that repeats a row's rename: "Update Transcript
// Files" for every row.
std::string repairTitle(const SessionSummary& row);

// The alert for a run's decoded outcome (none when the tool said nothing
// readable), with `shown` the meeting's name as the user sees it, `failure`
// what went wrong when there is no outcome, and `repair` the menu item that
// tries again. None when the run needs no alert (exit code 0).
std::optional<Alert> alert(const std::optional<SessionRenameCommand::Outcome>& outcome, std::string_view shown,
                           const std::optional<std::string>& failure, std::string_view repair);

inline constexpr const char* stoppedText = "The rename command stopped before it said how it ended.";

}  // namespace MeetingRenameRun

}  // namespace auren
