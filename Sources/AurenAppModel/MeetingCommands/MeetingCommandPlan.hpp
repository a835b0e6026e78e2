#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"
#include "AurenAppModel/MeetingCommands/CommandPrinted.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

namespace auren {

// Which tool command belongs to which meeting action, what the app asks and
// says around it, and what a finished command's result becomes: pure
// functions of the action, the meeting's shown title and the result.
namespace MeetingCommandPlan {

inline constexpr std::int64_t maxOutputBytes = 4'194'304;
inline constexpr const char* unavailableMessage = "Murmel cannot run meeting commands now.";
inline constexpr const char* stoppedMessage = "Murmel stopped.";
inline constexpr const char* tryAgainText = "Try again when it finishes; the Meetings list shows when it is done.";

// The question asked before an action.
enum class Question { none, confirmRecover, confirmDeleteAudio, confirmDeleteMeeting };

// The meeting's title as messages show it: one line, cut to 59 characters
// and "…" when longer than 60.
std::string shownTitle(std::string_view displayTitle);

// The argument vector of the action's command for the meeting folder
// `path`: always "--json" and the folder's path, never the session ID.
std::vector<std::string> arguments(MeetingsPaneAction action, const std::filesystem::path& path);
// The text the meeting is marked in use with while the command runs.
std::string doing(MeetingsPaneAction action);
ReviewMaintenance::Command holdCommand(MeetingsPaneAction action);
Question question(MeetingsPaneAction action);

// The recovery's confirmation.
std::string recoverQuestion(std::string_view title);
inline constexpr const char* recoverText =
    "Murmel indexes the saved audio, rebuilds the transcript from what was transcribed while recording, transcribes "
    "the rest, and labels speakers. Saved audio is never changed.";

// The busy meeting's alert: "Murmel is working on “<title>”.", and the
// `doing` text with a space before the try-again sentence.
std::string inUseMessage(std::string_view title);
std::string inUseText(const std::optional<std::string>& doing);
// What a caller with a completion hears when the meeting is in use.
std::string inUseCompletion(const std::optional<std::string>& doing);

// The alerts when the voice samples could not be forgotten first.
std::string forgetFailedMessage(std::string_view title);
std::string forgetFailedText(std::string_view description);
std::string forgetFailedCompletion(std::string_view description);

// The alert when the tool could not be started.
std::string startFailedMessage(MeetingsPaneAction action, std::string_view title);

// The user's message of a finished command: the printed result, else the
// last line of standard error.
std::optional<std::string> userMessage(const CommandResult<CommandPrinted>& result);
// A deletion that ended with 0: no alert, nothing to report.
bool quietSuccess(MeetingsPaneAction action, std::int32_t code);
// Whether the controller is asked if the speakers are labelled.
bool asksWhetherLabelled(MeetingsPaneAction action, const CommandResult<CommandPrinted>& result);
// What a caller with a completion hears of a command that did not end
// quietly: the user's message, else "The command ended with code N.".
std::string completionMessage(const CommandResult<CommandPrinted>& result);

// The alert of a finished command.
struct EndAlert {
    std::string message;
    std::string informative;
    bool operator==(const EndAlert&) const = default;
};
// `labelled` is the controller's answer (false when not asked).
EndAlert endAlert(MeetingsPaneAction action, std::string_view title, const CommandResult<CommandPrinted>& result,
                  bool labelled);

}  // namespace MeetingCommandPlan

}  // namespace auren
