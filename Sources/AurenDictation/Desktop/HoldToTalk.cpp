/*
 * Connects the hold-to-talk key to a dictation controller and the controller's results to typing.
 * Key actions are posted to the executor and become begin, end or cancel; statuses come back
 * through the wrapped onUpdate, where the first result of an utterance is typed. Both callbacks
 * hold weak pointers, so neither keeps the object alive.
 */
#include "AurenDictation/Desktop/HoldToTalk.hpp"

#include "AurenCore/Base/Log.hpp"

namespace auren {

namespace {

const Log& holdToTalkLog() {
    static const Log log("dictation");
    return log;
}

}  // namespace

std::shared_ptr<HoldToTalk> HoldToTalk::make(DictationControllerSetup setup, DictationDesktop desktop) {
    std::shared_ptr<HoldToTalk> made(new HoldToTalk(std::move(desktop)));
    const std::weak_ptr<HoldToTalk> weak = made;
    // Copied before setup is moved into the controller, because the key callback below still needs
    // it.
    const std::shared_ptr<Executor> executor = setup.executor;
    setup.onUpdate = [weak, forward = std::move(setup.onUpdate)](const DictationStatus& status) {
        if (forward) forward(status);
        if (const auto self = weak.lock()) self->typeResult(status);
    };
    // Made before the key is watched, so a key action never finds the controller null.
    made->controller_ = DictationController::make(std::move(setup));
    if (made->desktop_.watchHotkey) {
        made->watch_ = made->desktop_.watchHotkey([weak, executor](HotkeyAction action) {
            executor->post([weak, action] {
                if (const auto self = weak.lock()) self->handle(action);
            });
        });
    }
    return made;
}

HoldToTalk::~HoldToTalk() {
    watch_.reset();
    controller_.reset();
}

void HoldToTalk::handle(HotkeyAction action) {
    switch (action) {
    case HotkeyAction::began:
        controller_->begin();
        return;
    case HotkeyAction::ended:
        controller_->end();
        return;
    case HotkeyAction::cancelled:
        controller_->cancel();
        return;
    }
}

void HoldToTalk::typeResult(const DictationStatus& status) {
    if (status.phase != DictationPhase::result || !status.utteranceID) return;
    if (typed_ == status.utteranceID) return;
    // Marked before typing, and even for empty text, so a repeated result status of the same
    // utterance types nothing more.
    typed_ = status.utteranceID;
    if (status.text.empty() || !desktop_.type) return;
    if (!desktop_.type(status.text)) holdToTalkLog().notice("The focused application did not take the dictated text.");
}

}  // namespace auren
