/*
 * Turns each controller status into a status line, overlay content and, at the end of a dictation,
 * a result text and history outcome. `receive` dispatches on the phase, and the handlers share the
 * session and switch state, so later phases depend on what earlier ones stored: the committed
 * text, the block reason and the forced stop message. A final result goes to the model fix, to the
 * writer, or to `concludeUnwritten`, and the last two end in `presentResult`. A failure is worked
 * out and shown by `failed` itself.
 */
#include "AurenAppModel/Dictation/Control/DictationStatusFlow.hpp"

#include <utility>

#include "AurenAppModel/Dictation/Control/DictationConclusion.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"

namespace auren {

namespace {

// Sets a fallback where the caller gave no closure, since calling an empty std::function throws.
template <class Function, class Fallback>
void fillFlowStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

}  // namespace

// After this the shared pointers and the closures filled here can be used without a check.
// `stream`, `finish` and `finishFixing` are left as given, because being empty selects another
// path, so they are tested at each use.
DictationStatusFlow::DictationStatusFlow(DictationStatusContext context) : context_(std::move(context)) {
    if (!context_.state) context_.state = std::make_shared<DictationSwitchState>();
    if (!context_.session) context_.session = std::make_shared<DictationSessionState>();
    if (!context_.keeper) context_.keeper = DictationResultKeeper::make(DictationResultRequest{});
    DictationOverlayControl none = DictationOverlayControl::none();
    fillFlowStep(context_.overlay.show, std::move(none.show));
    fillFlowStep(context_.overlay.hide, std::move(none.hide));
    fillFlowStep(context_.overlay.scheduleHide, std::move(none.scheduleHide));
    fillFlowStep(context_.showPreview, [] { return true; });
    fillFlowStep(context_.removeFillers, [] { return true; });
    fillFlowStep(context_.locale, [] { return std::string(); });
    fillFlowStep(context_.corrections, [] { return CorrectionList(); });
    fillFlowStep(context_.focusMoved, [] { return false; });
    fillFlowStep(context_.endFixing, [](const std::string&, const std::optional<std::string>&,
                                        const std::optional<std::string>&) {});
    fillFlowStep(context_.synchronizeLanguage, [] {});
    fillFlowStep(context_.rebuildMenu, [] {});
    fillFlowStep(context_.recordHistory, [](const DictationHistoryTexts&) {});
}

std::string DictationStatusFlow::displayText(const std::string& transcript) const {
    const std::string text =
        context_.removeFillers() ? FillerWords::remove(transcript, context_.locale()) : transcript;
    // Corrections see the text after filler removal, so a phrase split by a filler can still
    // match. `result` keeps the same order.
    return context_.corrections().applyCounting(text).text;
}

void DictationStatusFlow::show(std::string title, std::optional<std::string> hint, std::string text, bool attention,
                               bool listening) {
    context_.overlay.show(DictationOverlayNotice{
        .title = std::move(title),
        .hint = std::move(hint),
        .text = std::move(text),
        .attention = attention,
        .listening = listening,
    });
}

void DictationStatusFlow::receive(const DictationStatus& status) {
    switch (status.phase) {
        case DictationPhase::idle:
            idle();
            break;
        case DictationPhase::preparing:
            preparing();
            break;
        case DictationPhase::listening:
            listening(status);
            break;
        case DictationPhase::finalizing:
            finalizing(status);
            break;
        case DictationPhase::result:
            result(status);
            break;
        case DictationPhase::failed:
            failed(status);
            break;
    }
    // Runs after the handler, so the menu is built from the state that handler left.
    context_.rebuildMenu();
}

void DictationStatusFlow::idle() {
    DictationSessionState& session = *context_.session;
    session.target.reset();
    session.historyDraft.reset();
    if (session.historyAudio) {
        // The pair may hold a null writer, so the writer is checked apart from the optional.
        if (session.historyAudio->second) session.historyAudio->second->discard();
        session.historyAudio.reset();
    }
    context_.overlay.hide();
    const DictationSwitchState& state = *context_.state;
    context_.state->message =
        state.enabled ? "Ready \u2014 hold " + DictationConclusion::keyName(state.shortcut) : std::string("Disabled");
    // The session's result is concluded after the idle message is set, and before a waiting
    // language change is let through.
    context_.keeper->retain();
    context_.synchronizeLanguage();
}

void DictationStatusFlow::preparing() {
    context_.state->message = DictationConclusion::preparingMessage;
    if (context_.showPreview()) {
        show(DictationConclusion::preparingMessage, std::nullopt, releaseText, false, false);
    } else {
        // With the preview off, an overlay left from the previous dictation must not stay up while
        // a new one starts.
        context_.overlay.hide();
    }
}

void DictationStatusFlow::listening(const DictationStatus& status) {
    const std::string key = DictationConclusion::keyName(context_.state->shortcut);
    context_.state->message = "Listening \u2014 release " + key + " to finish";
    if (context_.showPreview()) {
        show("Listening", "Release " + key + " to finish \u00b7 Esc cancels",
             status.text.empty() ? std::string(speakNow) : displayText(status.text), false, true);
    }
    // Kept without fillers removed or corrections applied; `failed` cleans it later. Here an empty
    // value also replaces the old one, unlike in `finalizing`.
    context_.session->latestCommitted = status.committedText;
    if (context_.stream) context_.stream(status.committedText);
}

void DictationStatusFlow::finalizing(const DictationStatus& status) {
    DictationSessionState& session = *context_.session;
    // A message in this phase means the dictation was stopped for a reason the user must see, so
    // this notice is shown even with the preview off.
    if (status.message) {
        const std::string& stop = *status.message;
        // The target is dropped before `stream` is called below, so the last committed text finds
        // no destination in the session.
        session.target.reset();
        // `concludeUnwritten` and `failed` can use this as their reason later. A stop message
        // "Stopped." becomes "Stopped. Use Copy Result."
        session.insertionBlockReason = stop + " Use Copy Result.";
        context_.state->message = stop;
        session.resultNeedsAttention = true;
        // Kept apart from the status line, which the result overwrites; `presentResult` combines
        // the two again.
        session.forcedStopMessage = stop;
        show(stop, std::nullopt, displayText(status.text), true, false);
    } else {
        context_.state->message = DictationConclusion::finishingMessage;
        if (context_.showPreview()) {
            show(DictationConclusion::finishingMessage, std::nullopt, displayText(status.text), false, false);
        }
    }
    // An empty committed text keeps the one from listening, because a failure after this point
    // rebuilds its result from it.
    if (!status.committedText.empty()) session.latestCommitted = status.committedText;
    if (context_.stream) context_.stream(status.committedText);
}

void DictationStatusFlow::result(const DictationStatus& status) {
    DictationSessionState& session = *context_.session;
    const std::string heard =
        context_.removeFillers() ? FillerWords::remove(status.text, context_.locale()) : status.text;
    // Trimmed before the corrections, so this text is `recognized` and the corrected one is
    // `final`. A transcript of nothing but spaces becomes empty here.
    const std::string recognized = Unicode::trimmedWhitespace(heard);
    const std::string final = context_.corrections().applyCounting(recognized).text;
    // A dictation without text leaves the last dictation's texts and id in place.
    if (!final.empty()) {
        session.lastTranscript = final;
        session.lastRecognized = recognized;
        // The draft's id is reused so the last transcript and its history draft share one id;
        // without one, a random id still identifies it for `keepEdit`.
        session.lastTranscriptID = session.historyDraft && session.historyDraft->id ? *session.historyDraft->id
                                                                                     : UUID::random();
    }
    if (session.fixPipeline && context_.finishFixing) {
        // The fix takes over from here, presentation included, so this path records no history and
        // shows nothing itself. It gets the corrected text and the trimmed transcript with its
        // fillers still in.
        context_.finishFixing(final, Unicode::trimmedWhitespace(status.text));
        return;
    }
    // Emptied in the session before the hand-off, so the target is used for one final write and
    // nothing later finds it there.
    std::optional<DictationDestination> target = std::exchange(session.target, std::nullopt);
    if (context_.finish) {
        context_.finish(final, std::move(target));
    } else {
        concludeUnwritten(final);
    }
    // Recorded after the conclusion. `recognized` carries the corrected text here, and `heard` the
    // untouched transcript.
    context_.recordHistory(DictationHistoryTexts{
        .recognized = final, .heard = status.text, .fixedWritten = {}, .rest = {}, .coded = {}, .codeSpans = 0});
    presentResult();
}

void DictationStatusFlow::concludeUnwritten(const std::string& final) {
    DictationSessionState& session = *context_.session;
    std::string& message = context_.state->message;
    // Starts as the full text. `conclude` replaces it with the unwritten part when something is
    // left, so the other outcomes offer the whole transcript.
    session.resultText = final;
    if (session.insertedText.empty()) {
        if (final.empty()) {
            message = noSpeechMessage;
            session.resultNeedsAttention = true;
            return;
        }
        // Nothing was streamed, so the whole text is offered, with the reason writing was blocked
        // if there is one.
        conclude(InsertionOutcome::needsCopy(session.insertionBlockReason.value_or(notWrittenReason)), final, false);
        return;
    }
    const std::optional<std::string> rest = TextInsertion::unwritten(final, session.insertedText);
    if (!rest) {
        // The final transcript does not continue what was written.
        message = final.empty() ? transcriptEmptyMessage : transcriptDiffersMessage;
        session.resultNeedsAttention = true;
        session.historyOutcome =
            final.empty() ? DictationRecord::Outcome::transcriptEmpty : DictationRecord::Outcome::transcriptDiffers;
        return;
    }
    // A rest of a single space trims to nothing and counts as fully written, so the user is not
    // asked to copy whitespace.
    if (Unicode::trimmedWhitespace(*rest).empty()) {
        conclude(session.typedAppName ? InsertionOutcome::typed() : InsertionOutcome::inserted(), std::string(), false);
        return;
    }
    // Part of the text is already in the field, so just the rest is offered and the outcome is
    // marked partial.
    conclude(InsertionOutcome::needsCopy(session.insertionBlockReason.value_or(notWrittenReason)), *rest, true);
}

void DictationStatusFlow::failed(const DictationStatus& status) {
    DictationSessionState& session = *context_.session;
    // Built from the last committed text rather than the status text, with the same fillers and
    // corrections as the display, so it can be compared with what was inserted.
    const std::string cleaned = Unicode::trimmedWhitespace(displayText(session.latestCommitted));
    const std::optional<std::string> rest = TextInsertion::unwritten(cleaned, session.insertedText);
    // With a model fix, the chunk whose write failed is offered as fixed.
    std::optional<DictationFixRun::Unwritten> offered;
    // Asked before `endFixing`, while the fix still runs. Without a fix, or when the text does not
    // continue what was inserted, `offered` stays empty and `fixedRest` equals `rest`.
    if (session.fixPipeline && rest) offered = session.fixPipeline->unwritten(*rest);
    const std::optional<std::string> fixedRest = offered ? std::optional<std::string>(offered->fixed) : rest;
    context_.endFixing(session.latestCommitted, fixedRest, rest);
    session.target.reset();
    const bool focusMoved = context_.focusMoved();
    // Built after `endFixing`, so `resultOriginal` is read as that call leaves it.
    DictationConclusion::Failure failure = DictationConclusion::failure(DictationConclusion::FailureRequest{
        .statusMessage = status.message,
        .statusText = status.text,
        .cleaned = cleaned,
        .insertedText = session.insertedText,
        .rest = rest,
        .fixedRest = fixedRest,
        .resultOriginal = session.resultOriginal,
        .spokenCodeChanged = offered && offered->codeChanged,
        .modelFixChanged = offered && offered->fixChanged,
        .streamUnverified = session.streamUnverified,
        .focusMoved = focusMoved,
    });
    context_.state->message = std::move(failure.message);
    session.resultText = std::move(failure.resultText);
    // The reason is the status message, else the stored block reason, else the general failure
    // text. With no message and a block reason "Stopped. Use Copy Result.", that block reason is
    // used.
    session.historyOutcome = DictationRecord::Outcome::afterFailure(
        status.message.value_or(session.insertionBlockReason.value_or(DictationConclusion::failedReason)), rest,
        !session.insertedText.empty(), session.typedAppName.has_value(), session.streamUnverified,
        session.targetMoved);
    context_.recordHistory(DictationHistoryTexts{.recognized = cleaned,
                                                 .heard = session.latestCommitted,
                                                 .fixedWritten = {},
                                                 .rest = {},
                                                 .coded = {},
                                                 .codeSpans = 0});
    // Called once the failure's text is in `resultText`, since the keeper takes the result from
    // the session.
    context_.keeper->retain();
    // A failure is shown even with the preview off.
    show(context_.state->message, std::nullopt, session.resultText, true, false);
    context_.overlay.scheduleHide();
}

void DictationStatusFlow::presentResult() {
    DictationSessionState& session = *context_.session;
    std::string& message = context_.state->message;
    // Puts the forced stop message back together with the result's message, so the reason for the
    // stop is not lost.
    message = DictationConclusion::withForcedStop(session.forcedStopMessage, std::move(message));
    context_.keeper->retain();
    // With the preview off, a result that was written cleanly stays silent, while one that needs
    // attention is still shown.
    if (context_.showPreview() || session.resultNeedsAttention) {
        show(message, std::nullopt, session.resultText, session.resultNeedsAttention, false);
    }
    context_.overlay.scheduleHide();
}

void DictationStatusFlow::conclude(const InsertionOutcome& outcome, const std::string& unwritten, bool partial) {
    DictationSessionState& session = *context_.session;
    const DictationConclusion::Concluded concluded = DictationConclusion::conclude(DictationConclusion::Request{
        .outcome = outcome,
        .partial = partial,
        .focusMoved = !outcome.written() && context_.focusMoved(),
        .shortcut = context_.state->shortcut,
        .typedAppName = session.typedAppName,
    });
    session.historyOutcome = concluded.history;
    context_.state->message = concluded.message;
    // A written outcome leaves `resultText` and the attention flag as the caller set them, so the
    // full text can still be copied.
    if (outcome.written()) return;
    log_.notice("Not written: %{public}s", {outcome.reason});
    session.resultNeedsAttention = true;
    // Narrowed to what is missing, so pasting it does not repeat text already in the field. When
    // nothing was inserted, this is the whole text.
    session.resultText = unwritten;
}

}  // namespace auren
