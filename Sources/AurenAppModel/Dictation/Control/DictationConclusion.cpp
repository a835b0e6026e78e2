/*
 * Decides what a finished dictation tells the user, what its history records and which text Copy
 * Result offers. A result goes through conclude, which takes the success line from outcomeMessage;
 * a failed dictation goes through failure, which appends sentences in the order they are to be
 * read. The last two functions extend a message already made. All of it works on the arguments
 * alone, without shared state.
 */
#include "AurenAppModel/Dictation/Control/DictationConclusion.hpp"

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

std::string DictationConclusion::keyName(HotkeyChoice shortcut) {
    return shortcut == HotkeyChoice::controlOptionSpace ? "Control\u2013Alt\u2013Space" : "Right Alt";
}

std::string DictationConclusion::outcomeMessage(const InsertionOutcome& outcome, HotkeyChoice shortcut,
                                                const std::optional<std::string>& typedAppName) {
    const std::string again = " \u2014 hold " + keyName(shortcut) + " for another dictation";
    switch (outcome.kind) {
        case InsertionOutcome::Kind::inserted:
            return "Inserted" + again;
        case InsertionOutcome::Kind::typed:
            return "Typed into " + typedAppName.value_or("the app") + again;
        case InsertionOutcome::Kind::needsCopy:
        case InsertionOutcome::Kind::targetChanged:
        case InsertionOutcome::Kind::unverified:
            // The kinds that were not written are named instead of left to a default, so a
            // compiler's switch warning can point out a newly added one.
            break;
    }
    return {};
}

DictationConclusion::Concluded DictationConclusion::conclude(const Request& request) {
    const InsertionOutcome& outcome = request.outcome;
    Concluded concluded;
    switch (outcome.kind) {
        case InsertionOutcome::Kind::inserted:
        case InsertionOutcome::Kind::typed:
            concluded.history.kind = outcome.kind == InsertionOutcome::Kind::inserted
                                         ? DictationRecord::OutcomeKind::inserted
                                         : DictationRecord::OutcomeKind::typed;
            concluded.message = outcomeMessage(outcome, request.shortcut, request.typedAppName);
            // A written result leaves early: its history keeps the default reason and partial
            // values even if the request sets them, and needsAttention stays false.
            return concluded;
        case InsertionOutcome::Kind::needsCopy:
            concluded.history.kind = DictationRecord::OutcomeKind::needsCopy;
            break;
        case InsertionOutcome::Kind::targetChanged:
            concluded.history.kind = DictationRecord::OutcomeKind::targetChanged;
            break;
        case InsertionOutcome::Kind::unverified:
            concluded.history.kind = DictationRecord::OutcomeKind::unverified;
            break;
    }
    concluded.history.reason = outcome.reason;
    concluded.history.partial = request.partial;
    concluded.needsAttention = true;
    // A moved focus outranks the kind for the message but not for the history. An unverified
    // insertion with focusMoved set is recorded as unverified, yet its message says that the app
    // or field changed.
    if (outcome.kind == InsertionOutcome::Kind::targetChanged || request.focusMoved) {
        concluded.message = std::string(request.partial ? "Inserted the first part; then the app or field changed."
                                                        : "The app or field changed before Murmel could write.") +
                            " Use Copy Result after returning to the original field.";
    } else if (outcome.kind == InsertionOutcome::Kind::unverified) {
        concluded.message = "Insertion unverified \u2014 check the field before using Copy Result. Use Copy Result.";
    } else {
        concluded.message = std::string(request.partial ? "Inserted the first part; couldn't write the rest."
                                                        : "Couldn't write into this field.") +
                            " Use Copy Result.";
    }
    return concluded;
}

std::string DictationConclusion::changesName(bool spokenCode, bool modelFix) {
    if (spokenCode && modelFix) return "spoken code and the local model's fix";
    if (spokenCode) return "spoken code";
    // This is also the answer when both flags are false, so a caller giving an original text
    // should set the flag of what changed it.
    return "the local model's fix";
}

DictationConclusion::Failure DictationConclusion::failure(const FailureRequest& request) {
    Failure failure;
    failure.message = request.statusMessage.value_or(failedMessage);
    if (!request.insertedText.empty()) failure.message += insertedStaysSentence;
    if (!request.resultOriginal.empty()) {
        failure.message += " Copy Original has what was heard, before " +
                           changesName(request.spokenCodeChanged, request.modelFixChanged) + ".";
    }
    // A rest of nothing but whitespace does not count as missing words; it goes on to the next
    // branch.
    if (request.rest && !Unicode::trimmedWhitespace(*request.rest).empty()) {
        const std::string fixed = request.fixedRest.value_or(*request.rest);
        // After inserted text the rest keeps its leading space, because that space separates the
        // words: "Hello" inserted and " world" left offers " world". With nothing inserted the
        // rest begins the text, so the blanks around it are trimmed.
        failure.resultText = request.insertedText.empty() ? Unicode::trimmedSpacesAndTabs(fixed) : fixed;
        // Doubt about what reached the field comes before a moved focus, since pasting could then
        // repeat words; only one of the three sentences is added.
        if (request.streamUnverified) {
            failure.message += " Some text may already be in the field \u2014 check it before using Copy Result.";
        } else if (request.focusMoved) {
            failure.message += " Copy Result has the words that were not inserted; return to the original field first.";
        } else {
            failure.message += " Copy Result has the words that were not inserted.";
        }
    } else if (request.rest) {
        // The inserted text already covers the transcript, so no words are reported missing and
        // Copy Result gets the controller's last transcript.
        failure.resultText = request.statusText;
    } else if (!request.cleaned.empty()) {
        // Without a rest, the transcript no longer begins with what was inserted. No remainder can
        // be cut from it, so the whole of it is offered and the message asks for a look at the
        // field.
        failure.resultText = request.cleaned;
        failure.message +=
            " The transcript changed after text was inserted; check the field. Copy Result has the full transcript.";
    } else {
        failure.resultText = request.statusText;
    }
    return failure;
}

std::string DictationConclusion::withKeptPrevious(std::string message) {
    // The empty test guards back(), which must not be called on an empty string. "Inserted" gains
    // a full stop before the sentence is added, while "Dictation failed." keeps the one it has.
    if (message.empty() || message.back() != '.') message += '.';
    return message + keptPreviousSentence;
}

std::string DictationConclusion::withForcedStop(const std::optional<std::string>& forcedStop, std::string message) {
    // The prefix test makes a second call harmless: a message that already begins with the forced
    // stop comes back unchanged.
    if (!forcedStop || message.starts_with(*forcedStop)) return message;
    return *forcedStop + " " + message;
}

}  // namespace auren
