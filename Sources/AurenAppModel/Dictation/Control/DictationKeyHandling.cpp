/*
 * Carries a hold-to-talk key press through to a running dictation, and handles its release and its
 * cancel. A press passes a row of refusals, clears the previous dictation's state, notes where the
 * focus was, chooses where the text goes, prepares the history draft and then starts the
 * controller. These steps share one session object, which the history recording also reads. Their
 * order matters: what is cleared, captured and drafted must be in place before the controller
 * begins, and it is partly undone when the controller refuses.
 */
#include "AurenAppModel/Dictation/Control/DictationKeyHandling.hpp"

#include <exception>
#include <utility>

#include "AurenAppModel/Dictation/Control/DictationHistoryRecorder.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenDesktop/Insertion/TextInsertionError.hpp"

namespace auren {

namespace {

template <class Function, class Fallback>
void fillKeyStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

// Fills the gaps in the overlay one step at a time, so a caller may supply just some of them.
void completeOverlay(DictationOverlayControl& overlay) {
    DictationOverlayControl none = DictationOverlayControl::none();
    fillKeyStep(overlay.clearDismissed, std::move(none.clearDismissed));
    fillKeyStep(overlay.show, std::move(none.show));
    fillKeyStep(overlay.hide, std::move(none.hide));
    fillKeyStep(overlay.scheduleHide, std::move(none.scheduleHide));
    fillKeyStep(overlay.cancelHide, std::move(none.cancelHide));
    fillKeyStep(overlay.endOpacitySample, std::move(none.endOpacitySample));
}

}  // namespace

DictationKeyHandling::DictationKeyHandling(DictationKeyContext context, const SystemEnv& env)
    : context_(std::move(context)) {
    if (!context_.state) context_.state = std::make_shared<DictationSwitchState>();
    if (!context_.session) context_.session = std::make_shared<DictationSessionState>();
    // Later code uses `targets.fields` without a null test, so the targets are completed before
    // any key can arrive.
    context_.targets = std::move(context_.targets).completed(env);
    fillKeyStep(context_.controller, [] { return std::shared_ptr<DictationController>(); });
    fillKeyStep(context_.programReplaced, [] { return false; });
    // This fallback keeps a reference to `env`, which must then outlive this object.
    fillKeyStep(context_.now, [&env] { return env.wallNow(); });
    fillKeyStep(context_.disable, [](bool) {});
    fillKeyStep(context_.synchronizeLanguage, [] { return false; });
    fillKeyStep(context_.locale, [] { return std::string(); });
    fillKeyStep(context_.rebuildMenu, [] {});
    completeOverlay(context_.overlay);
    fillKeyStep(context_.refreshWordList, [] {});
    fillKeyStep(context_.takeCorrections, [] {});
    fillKeyStep(context_.restoreCorrections, [] {});
    fillKeyStep(context_.audioWriter, [](const UUID&) { return std::shared_ptr<DictationAudioWriter>(); });
    fillKeyStep(context_.makeFixPipeline, [] { return std::shared_ptr<DictationFixRun>(); });
}

// Idle, result and failed count as not running, and so does a missing controller, so a new press
// may follow any of them.
bool DictationKeyHandling::controllerRuns() const {
    const std::shared_ptr<DictationController> controller = context_.controller();
    if (!controller) return false;
    const DictationPhase phase = controller->status().phase;
    return phase == DictationPhase::preparing || phase == DictationPhase::listening ||
           phase == DictationPhase::finalizing;
}

// A fix run can exist without finishing. Such a run does not block a press; `keyDown` cancels and
// replaces it.
bool DictationKeyHandling::fixPipelineFinishing() const {
    const std::shared_ptr<DictationFixRun>& pipeline = context_.session->fixPipeline;
    return pipeline && pipeline->finishing();
}

void DictationKeyHandling::handle(HotkeyAction action) {
    // While the switch is off all three actions are ignored, the release and the cancel included.
    if (!context_.state->enabled) return;
    switch (action) {
        case HotkeyAction::began:
            keyDown();
            return;
        case HotkeyAction::ended:
            // The release just ends the listening; the session keeps its target and draft for the
            // text still to come.
            if (const std::shared_ptr<DictationController> controller = context_.controller()) controller->end();
            return;
        case HotkeyAction::cancelled:
            cancelDictation();
            return;
    }
}

void DictationKeyHandling::keyDown() {
    DictationSessionState& session = *context_.session;
    const std::shared_ptr<DictationController> controller = context_.controller();
    // Returning here and at the checks that follow leaves the previous dictation's session fields
    // as they were.
    if (!controller) return;
    // 2. A dictation still runs or its model fix finishes: the press is ignored.
    if (fixPipelineFinishing() || controllerRuns()) return;
    // 3. The program on disk.
    if (refuseIfReplaced()) return;
    // 4. A password prompt: nothing at all.
    if (context_.targets.fields->isSecureInputActive()) return;
    // 5. The controller's language first.
    if (context_.synchronizeLanguage()) return;
    // 6. The previous dictation's state.
    context_.overlay.clearDismissed();
    // These belong to the previous dictation. A leftover `targetMoved`, for example, would make
    // `focusMovedSinceKeyDown` answer true for this one at once.
    session.resultNeedsAttention = false;
    session.forcedStopMessage.reset();
    session.insertionBlockReason.reset();
    session.insertedText.clear();
    session.latestCommitted.clear();
    session.streamUnverified = false;
    session.targetMoved = false;
    // 7. Where the press came from.
    const std::optional<ActiveApplication::Application> front = context_.targets.frontmost();
    // Process and focus are noted at the press, since `focusMovedSinceKeyDown` compares against
    // them later.
    session.originPID = front ? std::optional<int>(static_cast<int>(front->pid)) : std::nullopt;
    session.originFocus = context_.targets.fields->currentFocus();
    session.typedAppName.reset();
    // This comes before the target is chosen, because the capture depends on the text fields the
    // application exposes.
    if (front) context_.targets.fields->enableAccessibility(front->pid);
    // 8. Where the text goes.
    if (!chooseTarget()) return;
    // 9. The result awaited.
    context_.overlay.cancelHide();
    // The old result is cleared after the target is chosen, so a press refused for a secure field
    // keeps the earlier result text.
    session.resultText.clear();
    session.resultOriginal.clear();
    session.retention.begin();
    session.historyOutcome.reset();
    // 10. The history draft.
    session.historyDraft = DictationHistoryDraft{
        .id = std::nullopt,
        .date = context_.now(),
        .app = historyAppName(),
        .language = context_.locale(),
        .terminal = session.dictationForTerminal,
        .listeningStarted = std::nullopt,
        .listeningEnded = std::nullopt,
    };
    // 11. The word list and the corrections as they are now.
    context_.refreshWordList();
    // Taken before the controller begins, so the dictation starts with these corrections; a
    // refused start gives them back.
    context_.takeCorrections();
    // 12. The controller.
    if (!controller->begin()) {
        // The controller did not start, so the corrections, target and draft are undone, and an
        // empty result concludes the retention begun above. The message tells the user why nothing
        // happens.
        context_.restoreCorrections();
        session.target.reset();
        session.historyDraft.reset();
        session.retention.conclude(DictationResult{});
        context_.state->message = stillStoppingMessage;
        context_.rebuildMenu();
        return;
    }
    context_.overlay.endOpacitySample();
    // An earlier run that was not finishing is cancelled before its pointer is replaced, so it
    // does not go on beside the new one.
    if (session.fixPipeline) session.fixPipeline->cancel();
    session.fixPipeline = context_.makeFixPipeline();
    // Audio still held here belongs to an earlier dictation that made no record, so it is
    // discarded before a new writer is stored.
    if (session.historyAudio) {
        if (session.historyAudio->second) session.historyAudio->second->discard();
        session.historyAudio.reset();
    }
    // The draft may have received its id from `noteStatus` while the controller began; otherwise
    // the controller's current status is asked. With neither, no audio is kept.
    std::optional<UUID> utterance = session.historyDraft ? session.historyDraft->id : std::nullopt;
    if (!utterance) utterance = controller->status().utteranceID;
    if (session.historyDraft && utterance) {
        const UUID id = *utterance;
        if (std::shared_ptr<DictationAudioWriter> writer = context_.audioWriter(id)) {
            // The id is stored with the writer, because the history recording attaches the audio
            // when it equals the record's id.
            session.historyAudio.emplace(id, std::move(writer));
        }
    }
}

// Leaves the dictation running without a target; the reason says why its text cannot be inserted.
void DictationKeyHandling::blockTarget(const std::string& reason, const std::string& logged) {
    context_.session->target.reset();
    context_.session->insertionBlockReason = reason;
    log_.notice("No target: %{public}s", {logged});
}

// Tries a terminal, then a web editor, then the focused field, and stores the first that fits.
// True means the dictation goes on, even when the target was blocked; false is returned for secure
// input alone and stops the press.
bool DictationKeyHandling::chooseTarget() {
    DictationSessionState& session = *context_.session;
    const DictationTargets& targets = context_.targets;
    // 1. A terminal, pinned to its focused window.
    std::optional<KeystrokeDestination> terminal;
    try {
        terminal = targets.captureTerminal(context_.state->shortcut);
    } catch (...) {
        // The capture throws when a terminal was found but could not be pinned, so the dictation
        // still counts as one for a terminal.
        session.dictationForTerminal = true;
        blockTarget(terminalFocusReason, errorDescription(std::current_exception()));
        return true;
    }
    if (terminal) {
        // The captured application need not be a terminal, so its own flag decides.
        session.dictationForTerminal = terminal->isTerminal;
        session.typedAppName = terminal->appName;
        log_.notice("Target: terminal %{public}s", {terminal->appName});
        // The name is copied and logged first, because the move empties `terminal`.
        session.target = DictationDestination::keystrokes(std::move(*terminal));
        return true;
    }
    session.dictationForTerminal = false;
    // 2. A web editor.
    if (std::optional<KeystrokeDestination> editor = targets.captureWebEditor()) {
        session.typedAppName = editor->appName;
        log_.notice("Target: web editor in %{public}s", {editor->appName});
        session.target = DictationDestination::keystrokes(std::move(*editor));
        return true;
    }
    // 3. The focused text field, else typing into it.
    try {
        // Failure arrives as an exception, and its kind decides below between typing, blocking and
        // refusing.
        session.target = DictationDestination::field(targets.fields->captureTarget());
        log_.notice("Target: text field");
        return true;
    } catch (const TextInsertionError& error) {
        switch (error.kind()) {
            case TextInsertionError::Kind::notWritable:
                // A field that cannot be written directly may still accept key events, so typing
                // is tried before the target is blocked.
                if (std::optional<KeystrokeDestination> typed = targets.captureEditableField()) {
                    session.typedAppName = typed->appName;
                    log_.notice("Target: typing into a field in %{public}s (%{public}s)",
                                {typed->appName, error.reason()});
                    session.target = DictationDestination::keystrokes(std::move(*typed));
                } else {
                    blockTarget(unsafeFieldReason, error.reason());
                }
                return true;
            case TextInsertionError::Kind::secureInput:
                // Secure input ends the press here, before a draft exists or the controller
                // starts.
                session.target.reset();
                context_.state->message = secureFieldMessage;
                context_.rebuildMenu();
                return false;
            case TextInsertionError::Kind::permissionDenied:
            case TextInsertionError::Kind::unsupported:
                blockTarget(unsafeFieldReason, error.reason());
                return true;
        }
    } catch (...) {
        // An unexpected error blocks the target but lets the dictation run, so its text is not
        // lost to a failed capture.
        blockTarget(unsafeFieldReason, errorDescription(std::current_exception()));
        return true;
    }
    return true;
}

std::optional<std::string> DictationKeyHandling::historyAppName() const {
    const DictationSessionState& session = *context_.session;
    // The typed-into application's name wins. An empty one falls through to the process noted at
    // the press.
    if (session.typedAppName && !session.typedAppName->empty()) return session.typedAppName;
    std::optional<int> pid = session.originPID;
    // A captured field can belong to another process than the frontmost one. With origin 410 and a
    // field in 512, the name of 512 is recorded.
    if (session.target && session.target->kind() == DictationDestination::Kind::field) pid = session.target->pid();
    if (!pid) return std::nullopt;
    return context_.targets.applicationName(*pid);
}

void DictationKeyHandling::noteStatus(const DictationStatus& status) {
    DictationHistoryRecorder::notePhase(context_.session->historyDraft, status, context_.now());
}

void DictationKeyHandling::cancelDictation() {
    DictationSessionState& session = *context_.session;
    // Target and reason are set before the controller is cancelled, so whatever that cancel runs
    // already finds nothing to write into.
    session.target.reset();
    session.insertionBlockReason = cancelledReason;
    // Both optional texts are none and so equal; here the original is kept just when the text
    // already written differs from its unfixed form.
    endFixing(session.latestCommitted, std::nullopt, std::nullopt);
    if (const std::shared_ptr<DictationController> controller = context_.controller()) controller->cancel();
    context_.overlay.hide();
}

void DictationKeyHandling::endFixing(const std::string& heard, const std::optional<std::string>& offered,
                                     const std::optional<std::string>& recognized) {
    DictationSessionState& session = *context_.session;
    if (!session.fixPipeline) return;
    // The run leaves the session before it is cancelled, so a repeated call returns at once, while
    // the local pointer keeps it alive for the reads below.
    const std::shared_ptr<DictationFixRun> pipeline = std::move(session.fixPipeline);
    session.fixPipeline.reset();
    pipeline->cancel();
    const std::string trimmed = Unicode::trimmedWhitespace(heard);
    if (trimmed.empty()) return;
    // Nothing was changed, so there is no original to offer. If "Hello, Bob." was written for
    // "hello bob", the test fails and the heard text is kept, which also marks the dictation as
    // fixed for its history record.
    if (pipeline->written() == pipeline->writtenOriginal() && offered == recognized) return;
    session.resultOriginal = trimmed;
}

bool DictationKeyHandling::refuseIfReplaced() {
    if (!context_.programReplaced()) return false;
    log_.error("The program on disk no longer matches the running app; dictation paused");
    DictationSwitchState& state = *context_.state;
    // A switch that is already off is left alone; one still being turned on is stopped too.
    if (state.enabled || state.enabling) context_.disable(false);
    // Set after the switch is turned off, so this message replaces one set on the way.
    state.message = replacedMessage;
    context_.rebuildMenu();
    // An overlay dismissed earlier is allowed again first, so the notice can appear.
    context_.overlay.clearDismissed();
    context_.overlay.show(DictationOverlayNotice{
        .title = replacedTitle, .hint = std::nullopt, .text = replacedText, .attention = true, .listening = false});
    context_.overlay.scheduleHide();
    return true;
}

// Tells whether the user has left the place where the key was pressed, first by process, then by
// focus within it.
bool DictationKeyHandling::focusMovedSinceKeyDown() const {
    const DictationSessionState& session = *context_.session;
    if (session.targetMoved) return true;
    if (const std::optional<ActiveApplication::Application> front = context_.targets.frontmost()) {
        // An unknown origin with an application in front now counts as moved. Pressed in 410 with
        // 512 in front is true as well.
        if (!session.originPID || *session.originPID != static_cast<int>(front->pid)) return true;
    } else if (session.originPID) {
        return true;
    }
    // No focus could be noted at the press, so the matching process has to be enough.
    if (!session.originFocus) return false;
    return !context_.targets.fields->stillFocused(*session.originFocus);
}

}  // namespace auren
