/*
 * Builds the argument list for the rename tool and turns the way its run ended into an alert or
 * none. The alert depends first on whether there is an outcome at all, then on its exit code: 0
 * shows nothing, 3 points to the repair menu item, and any other code reports a failed rename.
 */
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren::MeetingRenameRun {

namespace {

// The typographic quotation marks U+201C and U+201D.
constexpr std::string_view openQuote = "\u201C";
constexpr std::string_view closeQuote = "\u201D";

std::string failureTitle(std::string_view shown) {
    return "Murmel could not rename " + std::string(openQuote) + std::string(shown) + std::string(closeQuote) + ".";
}

}  // namespace

std::vector<std::string> arguments(const std::filesystem::path& session, const MeetingRenameRequest& request,
                                   const std::string& expectedID) {
    if (const std::optional<std::string> name = request.typedName()) {
        return {"session", "rename", "--json", "--expect-id", expectedID, "--", session.string(), *name};
    }
    return {"session", "rename", "--generated", "--json", "--expect-id", expectedID, "--", session.string()};
}

std::string repairTitle(const SessionSummary&) { return "Update Transcript Files"; }

std::optional<Alert> alert(const std::optional<SessionRenameCommand::Outcome>& outcome, std::string_view shown,
                           const std::optional<std::string>& failure, std::string_view repair) {
    // This test must come first, as the lines below read the outcome. The fixed text is used only
    // when the caller has no failure text of its own.
    if (!outcome) return Alert{failureTitle(shown), failure ? *failure : std::string(stoppedText)};
    if (outcome->exitCode == 0) return std::nullopt;
    if (outcome->exitCode == 3) {
        // U+00B7 three times: the menu button at the top of the Meetings section.
        const std::string text = outcome->message + "\n\nChoose " + std::string(repair) +
                                 " from the \u00B7\u00B7\u00B7 at the top of the Meetings section to try again.";
        // Ends with the closing mark but has no opening one; both titles below put that in front.
        const std::string quoted = std::string(shown) + std::string(closeQuote);
        if (outcome->renamed) return Alert{std::string(openQuote) + quoted + " was renamed, with a warning.", text};
        return Alert{"The transcript files for " + std::string(openQuote) + quoted + " could not be updated.", text};
    }
    return Alert{failureTitle(shown), outcome->message};
}

}  // namespace auren::MeetingRenameRun
