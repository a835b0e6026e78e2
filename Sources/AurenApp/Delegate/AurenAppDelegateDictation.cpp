#include "AurenApp/Delegate/AurenAppDelegate.hpp"

#include "AurenAudio/Dictation/DictationAudioWriter.hpp"

namespace auren {

void AurenAppDelegate::makeDictationSession() {
    const std::weak_ptr<AurenAppDelegate> weak = weak_from_this();
    const auto run = [weak](void (*step)(AurenAppDelegate&)) {
        return [weak, step] {
            if (const auto self = weak.lock()) step(*self);
        };
    };
    DictationOverlayControl overlay = hooks_.dictation.overlay;
    if (!overlay.hide) overlay.hide = run([](AurenAppDelegate& self) { self.hooks_.hideOverlay(); });
    const std::weak_ptr<DictationSwitch> dictation = switch_;
    const std::weak_ptr<DictationLanguageControl> language = language_;
    keys_ = std::make_unique<DictationKeyHandling>(
        DictationKeyContext{
            .state = switchState_,
            .session = sessionState_,
            .controller =
                [weak] {
                    const auto self = weak.lock();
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
                self.correctionsBeforePress_ = self.dictationCorrections;
                self.dictationCorrections = self.corrections;
            }),
            .restoreCorrections =
                run([](AurenAppDelegate& self) { self.dictationCorrections = self.correctionsBeforePress_; }),
            .audioWriter = parts_.history.audioWriter,
            .makeFixPipeline = hooks_.dictation.makeFixPipeline,
        },
        parts_.env.get());
    DictationHooks& hooks = hooks_.dictation;
    if (!hooks.handleHotkey) {
        hooks.handleHotkey = [weak](HotkeyAction action) {
            if (const auto self = weak.lock()) self->keys_->handle(action);
        };
    }
    if (!hooks.cancelDictation) hooks.cancelDictation = run([](AurenAppDelegate& self) { self.keys_->cancelDictation(); });
    if (!hooks.endFixing) {
        hooks.endFixing = run([](AurenAppDelegate& self) {
            self.keys_->endFixing(self.sessionState_->latestCommitted, std::string(), std::string());
        });
    }
    if (!hooks.refuseIfReplaced) {
        hooks.refuseIfReplaced = [weak] {
            const auto self = weak.lock();
            return self && self->keys_->refuseIfReplaced();
        };
    }
}

}  // namespace auren
