/*
 * Turns dictation on and off while keeping the shared state, the status line and the stored
 * settings in step. Turning on has two halves: enable() tests what can be known at once, then
 * launches the coroutine enabling(), which loads the languages, checks the speech model and starts
 * the key's watch last. An attempt carries the number it raised; disable(), cancelTasks() and a
 * newer attempt raise it again, so an attempt waking from an await with an old number leaves the
 * state alone. The coroutines hold the switch weakly and lock it anew after each await.
 */
#include "AurenAppModel/Dictation/Control/DictationSwitch.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenDesktop/HoldToTalk/HotkeyStartError.hpp"

namespace auren {

namespace {

// Whether dictation came on, and why not: what the status menu says, also
// in the log, where a key press that does nothing can be explained.
const Log& dictationSwitchLog() {
    static const Log log("dictation");
    return log;
}

void dictationSwitchNotOn(const std::string& message) {
    dictationSwitchLog().error("Dictation is not on: %{public}s", {message});
}

}  // namespace

std::shared_ptr<DictationSwitch> DictationSwitch::make(DictationContext context,
                                                       std::shared_ptr<DictationLanguageControl> language) {
    // The constructor is private, which std::make_shared cannot reach; shared ownership is needed
    // because weak_from_this() feeds the coroutines.
    return std::shared_ptr<DictationSwitch>(new DictationSwitch(std::move(context), std::move(language)));
}

DictationSwitch::DictationSwitch(DictationContext context, std::shared_ptr<DictationLanguageControl> language)
    : context_(std::move(context)), language_(std::move(language)) {}

DictationSwitch::~DictationSwitch() {
    // Cancelling is enough here: the coroutines' weak pointers no longer lock once destruction has
    // begun, so neither can reach the shared state and the number need not be raised.
    if (enableTask_) enableTask_->cancel();
    if (microphoneTask_) microphoneTask_->cancel();
    stopWatching();
}

void DictationSwitch::cancelTasks() {
    ++context_.state->enableGeneration;
    if (enableTask_) enableTask_->cancel();
    enableTask_.reset();
    // Cleared here because a superseded attempt returns without clearing it; left set, it would
    // make each later enable() return at once.
    context_.state->enabling = false;
    if (microphoneTask_) microphoneTask_->cancel();
    microphoneTask_.reset();
}

std::string DictationSwitch::shortcutTitle(HotkeyChoice shortcut) {
    return shortcut == HotkeyChoice::controlOptionSpace ? "Control\u2013Alt\u2013Space" : "Right Alt";
}

std::string DictationSwitch::readyMessage(HotkeyChoice shortcut) {
    return "Ready \u2014 hold " + shortcutTitle(shortcut) + "; wait for Listening";
}

std::string DictationSwitch::disabledMessage(HotkeyChoice shortcut) {
    return "Disabled \u2014 " + shortcutTitle(shortcut) + " is available to other apps";
}

std::string DictationSwitch::microphoneDeniedMessage() { return std::string("Microphone denied; ") + microphoneHint; }

void DictationSwitch::stopWatching() noexcept {
    // Calling this again is harmless: the pointer is empty after the first call.
    if (monitor_) monitor_->stop();
    monitor_.reset();
}

bool DictationSwitch::superseded(std::uint64_t generation, const std::stop_token& token) const {
    // Either sign is enough. An attempt started as 4 and waiting on its check finds 5 after a
    // disable() and stops, even if its token were not yet set.
    return token.stop_requested() || context_.state->enableGeneration != generation;
}

void DictationSwitch::storeFlag(const char* key, bool value) const {
    // A missing key reads as false, so storing false over it writes nothing.
    if (context_.defaults.boolean(key).value_or(false) != value) context_.defaults.set(key, value);
}

// ---- On ----

void DictationSwitch::enable() {
    DictationSwitchState& state = *context_.state;
    if (state.enabled || state.enabling || state.installingAssets || state.session.suspended()) return;
    if (context_.refuseIfReplaced()) return;
    if (context_.parts.microphonePermission() != "authorized" || !context_.parts.accessibilityTrusted()) {
        state.message = grantMessage;
        dictationSwitchNotOn(state.message);
        context_.rebuildMenu();
        context_.showWhereToFix();
        return;
    }
    // Set before the launch, so a second enable() during the attempt returns at the guard above
    // instead of starting another.
    state.enabling = true;
    const std::uint64_t generation = ++state.enableGeneration;
    state.message = checkingMessage;
    context_.rebuildMenu();
    enableTask_ = launch(context_.main, enabling(weak_from_this(), generation));
}

// Static, with a weak pointer, so that a waiting attempt does not keep the switch alive. Each
// block below locks it, prepares the next task and lets go before the await.
Task<void> DictationSwitch::enabling(std::weak_ptr<DictationSwitch> weak, std::uint64_t generation) {
    const std::stop_token token = co_await currentToken();
    std::optional<Task<void>> load;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        load.emplace(self->language_->loadLanguages());
    }
    co_await std::move(*load);

    std::string locale;
    SpeechBackend backend = SpeechBackend::speech;
    std::optional<Task<std::string>> check;
    {
        const auto self = weak.lock();
        if (!self || self->superseded(generation, token)) co_return;
        // Locale and backend are kept for the whole attempt: they name the configuration the check
        // is about, and are compared with the current one once it has answered.
        locale = self->language_->locale();
        const RecognizerLocales recognizers = self->language_->recognizers();
        backend = recognizers.backend(locale);
        if (const std::shared_ptr<DictationController> controller = self->context_.controller()) {
            controller->locale = locale;
            controller->recognizers = recognizers;
            controller->contextualStrings = self->context_.vocabulary(locale);
        }
        check.emplace(self->language_->checkDictationAssets(locale, backend));
    }
    std::optional<std::string> status;
    std::exception_ptr error;
    try {
        status = co_await std::move(*check);
    } catch (...) {
        // Held rather than reported here, so that the superseded test comes first for a failure
        // too.
        error = std::current_exception();
    }

    const auto self = weak.lock();
    if (!self || self->superseded(generation, token)) co_return;
    DictationSwitchState& state = *self->context_.state;
    if (error) {
        self->enableFailed(locale, backend, errorDescription(error), false);
        co_return;
    }
    // The language may have been changed during the check, and the answer would then be about
    // another model.
    if (!self->language_->matchesDictationConfiguration(locale, backend)) {
        // Cleared before enable(), whose guard would otherwise turn the restart away; the new
        // attempt takes the next number.
        state.enabling = false;
        self->enable();
        co_return;
    }
    // Stored only after the configuration was found unchanged, so the language state never gets
    // the old language's answer from here.
    self->language_->languageState().assetStatus = *status;
    if (*status != "installed") {
        state.enabling = false;
        state.message = "Install the speech model for " + self->language_->displayName(self->language_->locale()) +
                        " in Murmel Settings first.";
        dictationSwitchNotOn(state.message);
        self->context_.rebuildMenu();
        self->context_.showWhereToFix();
        self->context_.resumeDeferredDictationSetup();
        co_return;
    }
    // Nothing suspends from here on, so no further superseded test is made. The watch stays local
    // until start() has returned; a refused start destroys it and watching() remains false.
    std::unique_ptr<HotkeyWatch> monitor =
        self->context_.parts.makeHotkeyWatch(state.shortcut, [weak](HotkeyAction action) {
            // The switch owns the watch, so a strong pointer in this callback would form a cycle
            // and neither would be freed.
            if (const auto owner = weak.lock()) owner->context_.handleHotkey(action);
        });
    try {
        monitor->start();
    } catch (const HotkeyStartError& refused) {
        // Only this kind of refusal sets the input monitoring flag and leads the user to where it
        // is fixed; other failures just show their message.
        self->enableFailed(locale, backend, refused.what(), refused.kind() == HotkeyStartError::Kind::tapRefused);
        co_return;
    } catch (...) {
        self->enableFailed(locale, backend, errorDescription(std::current_exception()), false);
        co_return;
    }
    self->storeFlag(needsInputMonitoringKey, false);
    self->monitor_ = std::move(monitor);
    state.enabled = true;
    state.enabling = false;
    state.session.didEnable();
    // The choice is stored only once the watch runs; a failed attempt leaves the stored value as
    // it was. The wish to enable after a model install is now fulfilled and is dropped.
    self->context_.defaults.set(enabledKey, true);
    self->context_.defaults.remove(DictationLanguageControl::enableAfterSpeechModelKey);
    if (const std::optional<int> pid = self->context_.parts.frontmostProcess()) self->context_.enableAccessibility(*pid);
    state.message = readyMessage(state.shortcut);
    dictationSwitchLog().notice("Dictation is on: %{public}s", {state.message});
    self->context_.rebuildMenu();
    self->context_.hideOverlay();
}

void DictationSwitch::enableFailed(const std::string& locale, SpeechBackend backend, const std::string& message,
                                   bool tapRefused) {
    DictationSwitchState& state = *context_.state;
    // Must come before the enable() below, which does nothing while an attempt is marked as
    // running.
    state.enabling = false;
    if (!language_->matchesDictationConfiguration(locale, backend)) {
        enable();
        return;
    }
    state.message = message;
    dictationSwitchNotOn(message);
    context_.rebuildMenu();
    if (tapRefused) {
        storeFlag(needsInputMonitoringKey, true);
        context_.showWhereToFix();
    }
}

// ---- Off ----

void DictationSwitch::disable(bool persist) {
    DictationSwitchState& state = *context_.state;
    // Raised even when no attempt runs, so a late answer from an earlier one can never match.
    ++state.enableGeneration;
    if (enableTask_) enableTask_->cancel();
    enableTask_.reset();
    state.enabling = false;
    state.enabled = false;
    context_.forgetTarget();
    stopWatching();
    context_.endFixing();
    if (const std::shared_ptr<DictationController> controller = context_.controller()) controller->cancel();
    if (persist) {
        state.session.didDisable();
        context_.defaults.set(enabledKey, false);
    }
    state.message = disabledMessage(state.shortcut);
    context_.rebuildMenu();
    context_.hideOverlay();
}

void DictationSwitch::dictationSessionChanged(DictationSessionPolicy::Interruption interruption, bool suspending) {
    DictationSwitchState& state = *context_.state;
    if (suspending) {
        // Read before disable(false) clears both flags; afterwards the policy would be told that
        // dictation was off. An attempt still under way counts as on.
        state.session.suspend(interruption, state.enabled || state.enabling);
        disable(false);
        context_.discardResult();
        // Replaces the disabled message that disable() has just written, hence the second menu
        // rebuild.
        state.message = pausedMessage;
        context_.rebuildMenu();
        return;
    }
    // Coming back runs through enable(), so permissions and the speech model are checked afresh.
    if (state.session.resume(interruption)) enable();
    context_.resumeDeferredDictationSetup();
}

// ---- Permissions ----

void DictationSwitch::requestMicrophone() {
    if (microphoneTask_) microphoneTask_->cancel();
    microphoneTask_ = launch(context_.main, requesting(weak_from_this(), context_.parts.requestMicrophone));
}

Task<void> DictationSwitch::requesting(std::weak_ptr<DictationSwitch> weak, std::function<bool()> request) {
    // The closure has its own copy of the function, so the request needs nothing of the switch
    // while the answer is awaited.
    Task<bool> asking = offload([request](std::stop_token) { return request(); });
    const bool granted = co_await std::move(asking);
    const auto self = weak.lock();
    if (!self) co_return;
    self->context_.state->message = granted ? std::string(microphoneGrantedMessage) : microphoneDeniedMessage();
    self->context_.rebuildMenu();
}

void DictationSwitch::openPrivacySettings(std::string_view anchor) {
    if (anchor != microphonePane) return;
    std::string hint = microphoneHint;
    // The hint starts in lower case because microphoneDeniedMessage() appends it after a
    // semicolon. Standing alone, "check that" becomes "Check that".
    hint.front() = 'C';
    context_.state->message = std::move(hint);
    context_.rebuildMenu();
}

void DictationSwitch::setEnableWhenSpeechModelInstalled(bool enable) {
    if (enable) {
        context_.defaults.set(DictationLanguageControl::enableAfterSpeechModelKey, true);
    } else {
        context_.defaults.remove(DictationLanguageControl::enableAfterSpeechModelKey);
    }
}

}  // namespace auren
