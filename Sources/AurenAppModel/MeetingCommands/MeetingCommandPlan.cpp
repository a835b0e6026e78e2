/*
 * Maps a meeting action to the tool's arguments and the texts around it, and a finished command's
 * result to an alert or a completion text. The functions share no state and pass everything by
 * value or reference. After a command ends, quietSuccess is asked first, because endAlert has only
 * failure wording for the deletions. For speaker labels, asksWhetherLabelled tells whether
 * endAlert's last argument has to be fetched. Both endings take their detail from userMessage and
 * fall back to the exit code.
 */
#include "AurenAppModel/MeetingCommands/MeetingCommandPlan.hpp"

#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"

namespace auren::MeetingCommandPlan {

namespace {

// “<title>” in the app's curly quotes.
std::string quotedTitle(std::string_view title) { return "\u201C" + std::string(title) + "\u201D"; }

std::string codeSentence(std::int32_t code) { return "The command ended with code " + std::to_string(code) + "."; }

}  // namespace

// The message functions below quote the title exactly as they get it, so shortening has to happen
// here, before it is passed on.
std::string shownTitle(std::string_view displayTitle) { return MeetingStatusTexts::displayName(displayTitle); }

std::vector<std::string> arguments(MeetingsPaneAction action, const std::filesystem::path& path) {
    switch (action) {
        case MeetingsPaneAction::recover:
            return {"session", "recover", path.string(), "--json"};
        case MeetingsPaneAction::labelSpeakers:
            return {"session", "diarize", path.string(), "--json"};
        case MeetingsPaneAction::deleteAudio:
            // Apart from "--audio-only" these are the arguments that delete the whole meeting;
            // without that flag the command would no longer be limited to the audio.
            return {"session", "delete", path.string(), "--audio-only", "--yes", "--json"};
        case MeetingsPaneAction::deleteMeeting:
            break;
    }
    return {"session", "delete", path.string(), "--yes", "--json"};
}

std::string doing(MeetingsPaneAction action) {
    switch (action) {
        case MeetingsPaneAction::recover:
            return "Recovering\u2026";
        case MeetingsPaneAction::labelSpeakers:
            return "Labelling speakers\u2026";
        case MeetingsPaneAction::deleteAudio:
            return "Deleting audio\u2026";
        case MeetingsPaneAction::deleteMeeting:
            break;
    }
    return "Moving to the Trash\u2026";
}

ReviewMaintenance::Command holdCommand(MeetingsPaneAction action) {
    switch (action) {
        case MeetingsPaneAction::recover:
            return ReviewMaintenance::Command::recover;
        case MeetingsPaneAction::labelSpeakers:
            return ReviewMaintenance::Command::labelSpeakers;
        case MeetingsPaneAction::deleteAudio:
            return ReviewMaintenance::Command::deleteAudio;
        case MeetingsPaneAction::deleteMeeting:
            break;
    }
    return ReviewMaintenance::Command::deleteMeeting;
}

Question question(MeetingsPaneAction action) {
    switch (action) {
        case MeetingsPaneAction::recover:
            return Question::confirmRecover;
        // Labelling starts without a question; the other three actions each have their own.
        case MeetingsPaneAction::labelSpeakers:
            return Question::none;
        case MeetingsPaneAction::deleteAudio:
            return Question::confirmDeleteAudio;
        case MeetingsPaneAction::deleteMeeting:
            break;
    }
    return Question::confirmDeleteMeeting;
}

std::string recoverQuestion(std::string_view title) { return "Recover " + quotedTitle(title) + "?"; }

std::string inUseMessage(std::string_view title) { return "Murmel is working on " + quotedTitle(title) + "."; }

std::string inUseText(const std::optional<std::string>& doing) {
    // The doing text ends with its own ellipsis, so a space is enough to join them: "Recovering…
    // Try again when it finishes; …".
    return doing ? *doing + " " + tryAgainText : std::string(tryAgainText);
}

std::string inUseCompletion(const std::optional<std::string>& doing) {
    return doing ? "Murmel is working on it (" + *doing + ")." : std::string("Murmel is working on it.");
}

std::string forgetFailedMessage(std::string_view title) {
    return "Murmel could not forget the voice samples learned from " + quotedTitle(title) + ".";
}

std::string forgetFailedText(std::string_view description) {
    return "The meeting was not moved to the Trash. " + std::string(description);
}

std::string forgetFailedCompletion(std::string_view description) {
    return "Its voice samples could not be forgotten, so it was not moved to the Trash. " + std::string(description);
}

std::string startFailedMessage(MeetingsPaneAction action, std::string_view title) {
    // Only a failed recovery names the meeting; for the other actions the title is ignored.
    if (action == MeetingsPaneAction::recover) return "Murmel could not recover " + quotedTitle(title) + ".";
    return "Murmel could not run the command.";
}

std::optional<std::string> userMessage(const CommandResult<CommandPrinted>& result) {
    // Printed text wins whatever the exit code was. A result without an outcome, or with an
    // outcome that carries no text, falls through to the error line, which may be absent too.
    if (result.outcome && result.outcome->result) return result.outcome->result;
    return result.lastErrorLine;
}

bool quietSuccess(MeetingsPaneAction action, std::int32_t code) {
    // Only code 0 is quiet. A deletion that ends with 3 still gets an alert, although 3 counts as
    // success with a warning for recovery and labelling.
    return code == 0 && (action == MeetingsPaneAction::deleteAudio || action == MeetingsPaneAction::deleteMeeting);
}

bool asksWhetherLabelled(MeetingsPaneAction action, const CommandResult<CommandPrinted>& result) {
    // A recovery asks whatever its code or output; labelling asks only when the printed document
    // had a run ID. With no outcome the answer is no.
    if (action == MeetingsPaneAction::recover) return true;
    return action == MeetingsPaneAction::labelSpeakers && result.outcome && result.outcome->madeRun;
}

std::string completionMessage(const CommandResult<CommandPrinted>& result) {
    // With nothing printed and no error line, code 2 gives "The command ended with code 2.".
    return userMessage(result).value_or(codeSentence(result.code));
}

EndAlert endAlert(MeetingsPaneAction action, std::string_view title, const CommandResult<CommandPrinted>& result,
                  bool labelled) {
    const std::string quoted = quotedTitle(title);
    const std::int32_t code = result.code;
    std::string message;
    switch (action) {
        case MeetingsPaneAction::recover:
            // Code 3 means done with a warning; any code other than 0 and 3 reads as a failure.
            message = code == 0   ? "Recovered " + quoted + "."
                      : code == 3 ? "Recovered " + quoted + ", with a warning."
                                  : "Murmel could not recover " + quoted + ".";
            break;
        case MeetingsPaneAction::labelSpeakers:
            // Failure is tested before `labelled`, so a failed command is never described as one
            // that merely labelled nobody. Code 0 with `labelled` false still reports that the
            // speakers were not labelled.
            if (code != 0 && code != 3) {
                message = "Murmel could not label the speakers of " + quoted + ".";
            } else if (!labelled) {
                message = "The speakers of " + quoted + " were not labelled.";
            } else {
                message = code == 0 ? "Labelled the speakers of " + quoted + "."
                                    : "Labelled the speakers of " + quoted + ", with a warning.";
            }
            break;
        case MeetingsPaneAction::deleteAudio:
            // This and the next case word a failure without looking at the code, so a deletion
            // that ended with 0 must be held back by quietSuccess before it gets here.
            message = "Murmel could not delete the audio of " + quoted + ".";
            break;
        case MeetingsPaneAction::deleteMeeting:
            message = "Murmel could not move " + quoted + " to the Trash.";
            break;
    }
    const std::optional<std::string> said = userMessage(result);
    // The code is mentioned only when there is no message and it is not 0; a success that said
    // nothing leaves the informative text empty.
    return EndAlert{std::move(message), said ? *said : code != 0 ? codeSentence(code) : std::string()};
}

}  // namespace auren::MeetingCommandPlan
