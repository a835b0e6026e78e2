/*
 * Wires the delegate's dictation parts together through closures that look up the delegate, the
 * switch and the language control by weak pointer. Hooks that are still empty are filled with
 * steps leading to these parts. Hotkeys go to the key handling and status changes to the status
 * flow, which is handed the hooks that stream, finish, fix and record the text. The parts share
 * one switch state and one session state. Several hooks are copied while the parts are made, so
 * the history and writing hooks have to be filled before the key handling and the status flow are
 * built.
 */
#include "AurenApp/Delegate/AurenAppDelegate.hpp"

#include "AurenAppModel/Corrections/AppCorrections.hpp"
#include "AurenApp/Dictation/Control/DictationClipboard.hpp"
#include "AurenAppModel/Dictation/Control/DictationHistoryRecorder.hpp"
#include "AurenAppModel/Dictation/Control/HistoryProblemStatus.hpp"
#include "AurenAppModel/Dictation/Fixing/DictationFixing.hpp"
#include "AurenAppModel/Dictation/Streaming/DictationStreamWriter.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

namespace {

// An unset flag reads as true, so filler removal and the preview are on until a stored false turns
// them off.
bool delegatePreference(const UserDefaults& defaults, std::string_view key) {
    return defaults.boolean(key).value_or(true);
}

// What the delegate's streamed writer and model fix are made over.
struct DelegateWritingParts {
    // Weak because the closures made from it end up in the delegate's own hooks; a strong pointer
    // there would be a cycle that keeps the delegate alive for good.
    std::weak_ptr<AurenAppDelegate> app;
    std::shared_ptr<DictationSwitchState> state;
    std::shared_ptr<DictationSessionState> session;
    // Only a reference, good for the length of the install call. The closures copy what they need
    // from it and never capture it.
    const AppParts& parts;
    std::function<std::string()> locale;
    std::function<CorrectionList()> corrections;
};

// The streamed writer and the model fix behind the writer's hand-offs and
// the pipeline's maker that a later stage left empty; the hooks own them.
void installDelegateWriting(DictationHooks& hooks, const DelegateWritingParts& made) {
    const std::weak_ptr<AurenAppDelegate> weak = made.app;
    // A copy for the closures to hold by value, since they run long after `made` has ended.
    const UserDefaults defaults = made.parts.defaults;
    // One writer is shared by the streaming hook, the finishing hook and the model fix, so text
    // streamed earlier and the final text go through the same object.
    const auto writer = std::make_shared<DictationStreamWriter>(DictationStreamContext{
        .state = made.state,
        .session = made.session,
        .fields = made.parts.dictation.targets.fields,
        .removeFillers = [defaults] { return delegatePreference(defaults, "removeFillers"); },
        .locale = made.locale,
        .corrections = made.corrections,
        .conclude =
            [weak](const InsertionOutcome& outcome, const std::string& unwritten, bool partial) {
                // The status flow is made after this closure, near the end of
                // `makeDictationSession`. It is therefore looked up at the time of the call, and
                // the writer must not conclude anything before that method has finished.
                if (const auto self = weak.lock()) self->statusFlow->conclude(outcome, unwritten, partial);
            },
    });
    // The context takes `hooks.recordHistory` by value. A recorder put into the hook after this
    // point would not reach the fix, which is why the history is installed first.
    const auto fixing = DictationFixing::make(DictationFixingContext{
        .main = made.parts.main,
        .env = made.parts.env,
        .preferences = [defaults] { return DictationPreferences::saved(defaults); },
        .environment = made.parts.dictation.environment,
        .model = made.parts.dictation.localModel,
        .state = made.state,
        .session = made.session,
        .writer = writer,
        .locale = made.locale,
        .corrections = made.corrections,
        .wordList =
            [weak] {
                const auto self = weak.lock();
                // An empty word list stands in once the delegate is gone, so a fix still under way
                // goes on without the user's words.
                return self ? self->wordList : WordList();
            },
        .endFixing =
            [weak](const std::string& heard, const std::optional<std::string>& offered,
                   const std::optional<std::string>& recognized) {
                if (const auto self = weak.lock()) self->dictationSession().endFixing(heard, offered, recognized);
            },
        .recordHistory = hooks.recordHistory,
        .presentResult =
            [weak] {
                if (const auto self = weak.lock()) self->statusFlow->presentResult();
            },
        .rebuildMenu =
            [weak] {
                if (const auto self = weak.lock()) self->rebuildMenu();
            },
    });
    // Each of the four hooks is tested by itself, so a caller can replace one, say `finish`, and
    // still get the default for the other three.
    if (!hooks.stream) {
        // The committed text is cleaned by the writer before the same writer streams it; a
        // replacement hook receives the text uncleaned.
        hooks.stream = [writer](const std::string& committed) { writer->stream(writer->cleanedForStreaming(committed)); };
    }
    if (!hooks.finish) {
        hooks.finish = [writer](const std::string& final, std::optional<DictationDestination> target) {
            writer->finish(final, target, std::nullopt);
        };
    }
    if (!hooks.finishFixing) {
        hooks.finishFixing = [fixing](const std::string& final, const std::string& heard) {
            fixing->finishFixing(final, heard);
        };
    }
    if (!hooks.makeFixPipeline) {
        hooks.makeFixPipeline = [fixing]() -> std::shared_ptr<DictationFixRun> { return fixing->makePipeline(); };
    }
}

// The history record at the end of each dictation and the history problem
// in the status line, where a later stage left them empty.
void installDelegateHistory(AppHooks& hooks, const std::weak_ptr<AurenAppDelegate>& weak,
                            const DictationHistoryContext& context, const std::shared_ptr<DictationSwitchState>& state,
                            std::function<std::optional<std::string>()> standingProblem) {
    if (!hooks.dictation.recordHistory) {
        const auto recorder = std::make_shared<DictationHistoryRecorder>(context);
        hooks.dictation.recordHistory = [recorder](const DictationHistoryTexts& texts) { recorder->record(texts); };
    }
    if (!hooks.showHistoryProblem) {
        // Shared by the two hooks below: one puts a problem on show, the other asks whether one is
        // showing before it tries to end it.
        const auto problem = std::make_shared<HistoryProblemStatus>();
        // Weak so that the hooks do not keep the switch state alive. Once it is gone, both hooks
        // leave the message and the menu alone.
        const std::weak_ptr<DictationSwitchState> weakState = state;
        hooks.showHistoryProblem = [weak, weakState, problem](const std::string& text) {
            const auto self = weak.lock();
            const auto shared = weakState.lock();
            // The menu is rebuilt only when `show` answers true, so a call it answers with false
            // costs no rebuild.
            if (self && shared && problem->show(text, shared->message)) self->rebuildMenu();
        };
        // A change after which the history reports no problem ends it.
        std::function<void()> changed = hooks.historyChanged ? hooks.historyChanged : [] {};
        // With no way to ask for a standing problem, none is assumed, and the next history change
        // ends whatever problem is showing.
        if (!standingProblem) standingProblem = [] { return std::optional<std::string>(); };
        // Wraps the callback that was there before, which still runs first and runs even when the
        // delegate is gone. The wrapping happens only while `showHistoryProblem` is empty, and
        // that hook has just been filled, so a second install does not wrap the callback again.
        hooks.historyChanged = [weak, weakState, problem, changed, standingProblem] {
            changed();
            const auto self = weak.lock();
            const auto shared = weakState.lock();
            if (!self || !shared || !problem->showing()) return;
            if (!standingProblem() && problem->show(std::nullopt, shared->message)) self->rebuildMenu();
        };
    }
}

}  // namespace

// Builds the parts in order of need: history hook, writing hooks, learned corrections, result
// keeper, key handling, status flow, then the remaining hooks. The delegate must already be owned
// by a shared pointer, since `weak_from_this` is empty before that and the closures would do
// nothing. The switch and the language control must be in place too, because their weak pointers
// are taken once, at the top.
void AurenAppDelegate::makeDictationSession() {
    const std::weak_ptr<AurenAppDelegate> weak = weak_from_this();
    // Turns a step on the delegate into a callback without arguments that does nothing once the
    // delegate is gone. The step is a plain function pointer, so the lambdas passed in cannot
    // capture anything.
    const auto run = [weak](void (*step)(AurenAppDelegate&)) {
        return [weak, step] {
            if (const auto self = weak.lock()) step(*self);
        };
    };
    const std::weak_ptr<DictationSwitch> dictation = switch_;
    const std::weak_ptr<DictationLanguageControl> language = language_;
    const auto dictationLocale = [language] {
        const auto control = language.lock();
        return control ? control->locale() : std::string();
    };
    // Hands out `dictationCorrections`, the list taken at the key press, and not `corrections`. A
    // list edited during a dictation thus does not change the text halfway through.
    const auto takenCorrections = [weak] {
        const auto self = weak.lock();
        return self ? self->dictationCorrections : CorrectionList();
    };
    const UserDefaults defaults = parts_.defaults;
    const std::shared_ptr<const TextInsertion> fields = parts_.dictation.targets.fields;
    // Has to come before `installDelegateWriting`, which copies the history hook filled here into
    // the model fix.
    installDelegateHistory(
        hooks_, weak,
        DictationHistoryContext{
            .session = sessionState_,
            .now = [&env = parts_.env.get()] { return env.wallNow(); },
            .removeFillers = [defaults] { return delegatePreference(defaults, "removeFillers"); },
            .corrections = takenCorrections,
            .historyOff = parts_.history.off,
            .secureInput = [fields] { return fields && fields->isSecureInputActive(); },
            .add = parts_.history.add,
            .afterRecord =
                [main = parts_.main, language] {
                    if (!main) return;
                    // The language control is looked up inside the posted step and not before, so
                    // one that ends while the step is waiting is simply skipped.
                    main->post([language] {
                        if (const auto control = language.lock()) control->synchronizeDictationLanguage();
                    });
                },
        },
        switchState_, parts_.history.problem);
    installDelegateWriting(hooks_.dictation,
                           DelegateWritingParts{.app = weak,
                                                .state = switchState_,
                                                .session = sessionState_,
                                                .parts = parts_,
                                                .locale = dictationLocale,
                                                .corrections = takenCorrections});
    // Works on the same corrections.json that `reloadCorrectionsIfChanged` reads. An adopted list
    // goes through `adoptCorrections`, so the recognizer's vocabulary and an existing Corrections
    // pane follow it.
    learning = AppCorrections::make(AppCorrectionsContext{
        .file = parts_.supportFolder / "corrections.json",
        .env = parts_.env,
        .session = sessionState_,
        .current =
            [weak] {
                const auto self = weak.lock();
                // The list in use rather than the one taken at the key press, so learning starts
                // from the latest entries.
                return self ? self->corrections : CorrectionList();
            },
        .writable =
            [weak] {
                const auto self = weak.lock();
                // Turns false when the corrections file could not be read again, and also when the
                // delegate is gone.
                return self && self->correctionsWritable;
            },
        .adopt =
            [weak](const CorrectionList& list) {
                if (const auto self = weak.lock()) self->adoptCorrections(list);
            },
        .tell =
            [weak](const std::string& text) {
                const auto self = weak.lock();
                if (!self) return;
                self->message = text;
                self->rebuildMenu();
            },
        .isDictionaryWord = {},
    });
    // A copy, so the default for `hide` is added for the parts below without changing the hook
    // itself.
    DictationOverlayControl overlay = hooks_.dictation.overlay;
    if (!overlay.hide) overlay.hide = run([](AurenAppDelegate& self) { self.hooks_.hideOverlay(); });
    std::shared_ptr<TaskTimer> timer = hooks_.dictation.timer;
    // A timer from the hooks wins, then the one of the main queue's worker pool; the live timer is
    // used only when there is no main queue or no pool.
    if (!timer) timer = parts_.main && parts_.main->workers() ? parts_.main->workers()->timer() : TaskTimer::live();
    std::function<bool(const std::string&)> writeClipboard = hooks_.dictation.writeClipboard;
    if (!writeClipboard) writeClipboard = [](const std::string& text) { return DictationClipboard::write(text); };
    resultKeeper = DictationResultKeeper::make(DictationResultRequest{
        .state = switchState_,
        .session = sessionState_,
        .main = parts_.main,
        .timer = std::move(timer),
        .writeClipboard = std::move(writeClipboard),
        .controllerIdle =
            [weak] {
                const auto self = weak.lock();
                // A missing delegate or controller counts as idle, as there is no dictation that
                // could be running.
                return !self || !self->controller_ || self->controller_->status().phase == DictationPhase::idle;
            },
        .busy =
            [weak] {
                const auto self = weak.lock();
                return self && self->isBusy();
            },
        .cancelController = run([](AurenAppDelegate& self) {
            if (self.controller_) self.controller_->cancel();
        }),
        .overlay = overlay,
        .rebuildMenu = run([](AurenAppDelegate& self) { self.rebuildMenu(); }),
    });
    // Copied now because the key context below moves `overlay` away, and the status flow still
    // needs it afterwards.
    const DictationOverlayControl resultOverlay = overlay;
    // Made after the writing hooks, since `makeFixPipeline` is copied into it and would otherwise
    // be empty.
    keys_ = std::make_unique<DictationKeyHandling>(
        DictationKeyContext{
            .state = switchState_,
            .session = sessionState_,
            .controller =
                [weak] {
                    const auto self = weak.lock();
                    // Read again at each call, so a controller set or replaced after this method
                    // is the one used.
                    return self ? self->controller_ : nullptr;
                },
            .targets = parts_.dictation.targets,
            .programReplaced = parts_.dictation.programReplaced,
            .now = [&env = parts_.env.get()] { return env.wallNow(); },
            .disable =
                [dictation](bool persist) {
                    if (const auto control = dictation.lock()) control->disable(persist);
                },
            .synchronizeLanguage =
                [language] {
                    const auto control = language.lock();
                    return control && control->synchronizeDictationLanguage();
                },
            .locale =
                [language] {
                    const auto control = language.lock();
                    return control ? control->locale() : std::string();
                },
            .rebuildMenu = run([](AurenAppDelegate& self) { self.rebuildMenu(); }),
            .overlay = std::move(overlay),
            .refreshWordList = run([](AurenAppDelegate& self) { self.refreshWordList(); }),
            .takeCorrections = run([](AurenAppDelegate& self) {
                // The list of the previous dictation is put aside before it is overwritten, so
                // `restoreCorrections` can undo one press. With A taken earlier and B in use now,
                // a press keeps A aside and takes B; restoring brings A back. There is one step of
                // undo: a second press without a restore puts B aside and A is lost.
                self.correctionsBeforePress_ = self.dictationCorrections;
                self.dictationCorrections = self.corrections;
            }),
            .restoreCorrections =
                run([](AurenAppDelegate& self) { self.dictationCorrections = self.correctionsBeforePress_; }),
            .audioWriter = parts_.history.audioWriter,
            .makeFixPipeline = hooks_.dictation.makeFixPipeline,
        },
        parts_.env.get());
    // Needs the finished result keeper and copies the stream, finish, fix and history hooks.
    // Replacing one of those in `hooks_` later does not change what the status flow calls.
    statusFlow = std::make_unique<DictationStatusFlow>(DictationStatusContext{
        .state = switchState_,
        .session = sessionState_,
        .keeper = resultKeeper,
        .overlay = resultOverlay,
        .showPreview =
            [weak] {
                const auto self = weak.lock();
                // True without a delegate, which is also the answer for an unset flag.
                return !self || delegatePreference(self->parts_.defaults, "showPreview");
            },
        .removeFillers =
            [weak] {
                const auto self = weak.lock();
                return !self || delegatePreference(self->parts_.defaults, "removeFillers");
            },
        .locale =
            [language] {
                const auto control = language.lock();
                return control ? control->locale() : std::string();
            },
        .corrections =
            [weak] {
                const auto self = weak.lock();
                return self ? self->dictationCorrections : CorrectionList();
            },
        .focusMoved =
            [weak] {
                const auto self = weak.lock();
                return self && self->keys_->focusMovedSinceKeyDown();
            },
        .endFixing =
            [weak](const std::string& heard, const std::optional<std::string>& offered,
                   const std::optional<std::string>& recognized) {
                // Goes straight to the key handling and not through the `endFixing` hook, so a
                // replaced hook does not see the fixes the status flow ends.
                if (const auto self = weak.lock()) self->keys_->endFixing(heard, offered, recognized);
            },
        .synchronizeLanguage =
            [language] {
                if (const auto control = language.lock()) control->synchronizeDictationLanguage();
            },
        .rebuildMenu = run([](AurenAppDelegate& self) { self.rebuildMenu(); }),
        .stream = hooks_.dictation.stream,
        .finish = hooks_.dictation.finish,
        .finishFixing = hooks_.dictation.finishFixing,
        .recordHistory = hooks_.dictation.recordHistory,
    });
    if (!hooks_.receiveStatus) {
        hooks_.receiveStatus = [weak](const DictationStatus& status) {
            if (const auto self = weak.lock()) self->statusFlow->receive(status);
        };
    }
    DictationHooks& hooks = hooks_.dictation;
    if (!hooks.keptResult) {
        hooks.keptResult = [weak] {
            const auto self = weak.lock();
            if (!self) return std::pair<std::string, std::string>();
            // `kept` refers into the session state, so both texts are copied into the pair before
            // the hook returns.
            const DictationResult& kept = self->sessionState_->retention.kept();
            return std::pair<std::string, std::string>(kept.text, kept.original);
        };
    }
    // The three result hooks find the keeper through the delegate at the time of the call and hold
    // no pointer to it themselves.
    if (!hooks.discardResult) hooks.discardResult = run([](AurenAppDelegate& self) { self.resultKeeper->discard(); });
    if (!hooks.copyResult) hooks.copyResult = run([](AurenAppDelegate& self) { self.resultKeeper->copyResult(); });
    if (!hooks.copyOriginal) hooks.copyOriginal = run([](AurenAppDelegate& self) { self.resultKeeper->copyOriginal(); });
    if (!hooks.handleHotkey) {
        hooks.handleHotkey = [weak](HotkeyAction action) {
            if (const auto self = weak.lock()) self->keys_->handle(action);
        };
    }
    if (!hooks.cancelDictation) hooks.cancelDictation = run([](AurenAppDelegate& self) { self.keys_->cancelDictation(); });
    if (!hooks.endFixing) {
        hooks.endFixing = run([](AurenAppDelegate& self) {
            // Passes the last committed text as heard, with two strings that are present but
            // empty. That is not the same as `std::nullopt`, which would mean no text at all.
            self.keys_->endFixing(self.sessionState_->latestCommitted, std::string(), std::string());
        });
    }
    if (!hooks.refuseIfReplaced) {
        hooks.refuseIfReplaced = [weak] {
            const auto self = weak.lock();
            // Without a delegate the answer is false, so nothing is refused.
            return self && self->keys_->refuseIfReplaced();
        };
    }
}

}  // namespace auren
