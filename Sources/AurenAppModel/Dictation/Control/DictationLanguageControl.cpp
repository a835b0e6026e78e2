/*
 * Works out which locale is dictated in and which recognizer serves it, and brings the controller,
 * the speech model status and the settings into line when either changes. Locale lists arrive
 * through one shared fetch; until then the answers rest on the stored choice and the environment.
 * Merged lists can change the resolved language or its recognizer, which clears the model status
 * and starts a new check. The coroutines take a weak pointer and lock it only between waits, so a
 * pending load or check does not keep the control alive.
 */
#include "AurenAppModel/Dictation/Control/DictationLanguageControl.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

std::shared_ptr<DictationLanguageControl> DictationLanguageControl::make(DictationContext context) {
    return std::shared_ptr<DictationLanguageControl>(new DictationLanguageControl(std::move(context)));
}

// The language state is built from `context_.main`, since the parameter has been moved from by
// then; this needs `context_` to stay declared before `languages_`.
DictationLanguageControl::DictationLanguageControl(DictationContext context)
    : context_(std::move(context)), languages_(std::make_unique<DictationLanguageState>(context_.main)) {}

RecognizerLocales DictationLanguageControl::recognizers() const {
    return languages_->locales.value_or(RecognizerLocales::unknown());
}

SpeechBackend DictationLanguageControl::backend(const std::string& locale) const {
    return recognizers().backend(locale);
}

// An empty stored string counts as no choice. Before the lists are loaded, or while they are
// empty, a stored locale is not judged unknown, so a failed fetch cannot push the user to the
// standard language.
std::optional<std::string> DictationLanguageControl::resolvedLanguage() const {
    std::optional<std::string> saved = context_.defaults.string(localeKey);
    if (saved && saved->empty()) saved.reset();
    // A stored locale that the loaded lists do not know cannot be dictated
    // in: the standard language stands in for it.
    if (saved && languages_->locales && !languages_->locales->isEmpty() &&
        !languages_->locales->knownBackend(*saved)) {
        return std::string(DictationLanguage::standard);
    }
    return DictationLanguage::resolvedForSystem(saved, languages_->locales, context_.parts.environment);
}

std::string DictationLanguageControl::locale() const {
    // A running dictation's draft wins over the stored choice, so the locale stays steady for that
    // dictation even if the lists change meanwhile.
    if (context_.draftLanguage) {
        if (std::optional<std::string> draft = context_.draftLanguage()) return *draft;
    }
    return resolvedLanguage().value_or(std::string(DictationLanguage::standard));
}

std::optional<std::vector<std::string>> DictationLanguageControl::meetingLocales() const {
    std::optional<std::vector<std::string>> saved;
    if (const std::optional<nlohmann::json> stored = context_.defaults.value(meetingLocalesKey);
        stored && stored->is_array()) {
        // A stored array counts as a choice even when it ends up empty; entries that are not
        // strings are skipped, so ["de-DE", 5] gives just "de-DE". A stored value of another type
        // leaves `saved` unset.
        saved.emplace();
        for (const nlohmann::json& entry : *stored) {
            if (entry.is_string()) saved->push_back(entry.get<std::string>());
        }
    }
    std::optional<std::string> meeting;
    if (languages_->locales) {
        if (const std::optional<std::string> language = resolvedLanguage()) {
            meeting = languages_->locales->meetingLanguageForSystem(*language, context_.parts.environment);
        }
    }
    return DictationLanguage::meetingLocales(saved, meeting);
}

bool DictationLanguageControl::matchesDictationConfiguration(const std::string& locale, SpeechBackend backend) const {
    const std::string current = this->locale();
    return locale == current && backend == this->backend(current);
}

std::string DictationLanguageControl::displayName(const std::string& locale) const {
    const std::vector<std::string> preferred = DictationLanguage::preferredLanguages(context_.parts.environment);
    const std::string shownIn = preferred.empty() ? std::string("en") : DictationLanguage::identifier(preferred.front());
    const std::string canonical = DictationLanguage::identifier(locale);
    const std::string name = DictationLanguage::name(canonical, shownIn);
    // A name equal to the identifier means no readable one was found; the caller's own spelling is
    // then returned, not the canonical form.
    return name == canonical ? locale : name;
}

// ---- The locale lists ----

Task<void> DictationLanguageControl::loadLanguages() { return loading(weak_from_this()); }

void DictationLanguageControl::startLoadingLanguages() { languageLoad_ = launch(context_.main, loadLanguages()); }

Task<void> DictationLanguageControl::loading(std::weak_ptr<DictationLanguageControl> weak) {
    // The handle is copied out because fetching() resets `languageTask` before it ends, and the
    // block drops the strong reference before the wait. Callers arriving during a fetch find
    // `languageTask` set and wait for that same one.
    std::optional<LaunchedTask<void>> running;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        DictationLanguageState& languages = *self->languages_;
        if (languages.locales && languages.locales->isComplete()) co_return;
        if (!languages.languageTask) languages.languageTask = launch(self->context_.main, fetching(weak));
        running = languages.languageTask;
    }
    co_await *running;
}

Task<void> DictationLanguageControl::fetching(std::weak_ptr<DictationLanguageControl> weak) {
    std::function<RecognizerLocales(std::stop_token)> fetch;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // The closure is copied so that the blocking call on the worker pool needs nothing from
        // the control, which may go away meanwhile.
        fetch = self->context_.parts.speech.recognizerLocales;
    }
    RecognizerLocales fetched = RecognizerLocales::unknown();
    try {
        Task<RecognizerLocales> work = offload([fetch](std::stop_token token) { return fetch(token); });
        fetched = co_await std::move(work);
    } catch (...) {
        // Lists that could not be fetched count as empty: a later load asks
        // again.
    }
    const auto self = weak.lock();
    if (!self) co_return;
    DictationLanguageState& languages = *self->languages_;
    // Merging with the lists already held means a failed or partial fetch does not lose locales
    // known from an earlier one.
    const RecognizerLocales merged =
        fetched.retainingKnownLocales(languages.locales.value_or(RecognizerLocales::unknown()));
    // Cleared so that a later load can fetch again if the merged lists are still incomplete.
    languages.languageTask.reset();
    // Both values must be read before the new lists are stored, as they are derived from them. The
    // recognizer is compared too: the locale can stay the same while its backend moves from the
    // `speech` fallback to another one.
    const std::optional<std::string> languageBefore = self->resolvedLanguage();
    const SpeechBackend backendBefore = self->backend(self->locale());
    languages.locales = merged;
    if (self->resolvedLanguage() != languageBefore || self->backend(self->locale()) != backendBefore) {
        languages.assetStatus.reset();
        self->refreshAssetState();
    }
    self->synchronizeDictationLanguage();
    self->context_.rebuildMenu();
    self->context_.languagesLoaded();
}

// ---- The controller's language ----

bool DictationLanguageControl::synchronizeDictationLanguage() {
    const DictationSwitchState& state = *context_.state;
    // These conditions cover the ones on which changeLanguage() refuses, so the call below is
    // carried out whenever it is reached.
    if (!state.enabled || context_.isBusy() || state.enabling || state.installingAssets) return false;
    const std::shared_ptr<DictationController> controller = context_.controller();
    if (!controller) return false;
    const std::string current = locale();
    if (controller->locale != current || controller->recognizers.backend(current) != backend(current)) {
        // Not persisted, because the locale may be derived or a fallback and must not become the
        // user's stored choice.
        changeLanguage(current, false);
        return true;
    }
    return false;
}

void DictationLanguageControl::changeLanguage(const std::string& newLocale, bool persist) {
    DictationSwitchState& state = *context_.state;
    // Only a persisted request stops here. synchronizeDictationLanguage() passes the current
    // locale with `persist` false, and it has to get through to update the controller.
    if (persist && newLocale == locale()) {
        context_.updateSettings();
        return;
    }
    if (context_.isBusy() || state.enabling || state.installingAssets) {
        context_.updateSettings();
        return;
    }
    // Stored before anything below calls locale(), so the message and the status refresh see the
    // new choice.
    if (persist) context_.defaults.set(localeKey, newLocale);
    if (const std::shared_ptr<DictationController> controller = context_.controller()) {
        controller->locale = newLocale;
        controller->recognizers = recognizers();
        controller->contextualStrings = context_.vocabulary(newLocale);
    }
    // The old status belongs to the previous language or recognizer.
    languages_->assetStatus.reset();
    if (state.enabled) {
        if (restartDictation) restartDictation();
        return;
    }
    state.message = "Dictation language: " + displayName(locale());
    context_.rebuildMenu();
    refreshAssetState();
}

// ---- The speech model status ----

Task<std::string> DictationLanguageControl::readingAssetStatus(
    std::function<std::string(const std::string&, SpeechBackend, std::stop_token)> status, std::string locale,
    SpeechBackend backend) {
    // The arguments are held by value in the coroutine and copied again into the closure, so the
    // worker never refers to a caller's string.
    Task<std::string> work =
        offload([status, locale, backend](std::stop_token token) { return status(locale, backend, token); });
    co_return co_await std::move(work);
}

Task<std::string> DictationLanguageControl::checkDictationAssets(std::string locale, SpeechBackend backend) {
    // The closure takes its copy of `locale` before the return statement moves the parameter away.
    auto read = [status = context_.parts.speech.assetStatus, locale, backend] {
        return readingAssetStatus(status, locale, backend);
    };
    return languages_->checkAssets(std::move(locale), backend, std::move(read));
}

void DictationLanguageControl::refreshAssetState() {
    languages_->refreshAssets([weak = weak_from_this()] { return refreshing(weak); });
}

// Repeats until a check ends with its language still current. If "en-CA" is being checked and the
// user switches to "fr-CA", the "en-CA" answer is dropped and the next round reads "fr-CA".
Task<void> DictationLanguageControl::refreshing(std::weak_ptr<DictationLanguageControl> weak) {
    const std::stop_token token = co_await currentToken();
    while (true) {
        bool complete = false;
        {
            const auto self = weak.lock();
            if (!self || token.stop_requested()) co_return;
            const auto& locales = self->languages_->locales;
            complete = locales && locales->isComplete();
        }
        // The lists decide both locale and recognizer, so they are loaded first. If they are still
        // incomplete afterwards, the check goes ahead with what is known.
        if (!complete) {
            Task<void> load = loading(weak);
            co_await std::move(load);
        }
        std::string checkedLocale;
        SpeechBackend checkedBackend = SpeechBackend::speech;
        // Kept outside the block so the task outlives the strong reference, which is released
        // before the wait.
        std::optional<Task<std::string>> check;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            checkedLocale = self->locale();
            checkedBackend = self->backend(checkedLocale);
            check.emplace(self->checkDictationAssets(checkedLocale, checkedBackend));
        }
        std::string status;
        try {
            status = co_await std::move(*check);
        } catch (...) {
            // A check that throws still ends the refresh: "unknown" is stored like any other
            // answer if the language has not changed.
            status = "unknown";
        }
        // A stop asked for during the check must not let its result be stored.
        if (token.stop_requested()) co_return;
        const auto self = weak.lock();
        if (!self) co_return;
        if (self->matchesDictationConfiguration(checkedLocale, checkedBackend)) {
            self->languages_->assetStatus = status;
            self->context_.updateSettings();
            self->context_.resumeDeferredDictationSetup();
            co_return;
        }
    }
}

// ---- The end of a model install ----

void DictationLanguageControl::finishDictationModelInstall(const std::string& installed, SpeechBackend backend,
                                                           const std::string& name) {
    // A check begun before the install ended could still answer with the state from before it, so
    // such checks are invalidated before the status is set.
    languages_->invalidateAssetChecks();
    if (!matchesDictationConfiguration(installed, backend)) {
        refreshAssetState();
        return;
    }
    languages_->assetStatus = "installed";
    context_.state->message = "Speech model for " + name + " ready; enable dictation when ready";
    context_.rebuildMenu();
    context_.resumeDeferredDictationSetup();
}

void DictationLanguageControl::finishDictationModelInstallFailure(std::exception_ptr error,
                                                                  const std::string& installed, SpeechBackend backend,
                                                                  bool taskCancelled) {
    languages_->invalidateAssetChecks();
    // Cancellation is ruled out before the language is compared, so a cancelled install leaves the
    // message and the stored setup key untouched.
    if (taskCancelled) return;
    // Rethrowing is how the type behind the exception_ptr is told apart. Other errors fall through
    // to be reported, and so does a null pointer, which is not rethrown.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return;
    } catch (...) {
    }
    if (!matchesDictationConfiguration(installed, backend)) {
        refreshAssetState();
        return;
    }
    context_.defaults.remove(enableAfterSpeechModelKey);
    refreshAssetState();
    context_.state->message = "Asset setup failed: " + errorDescription(error);
    context_.rebuildMenu();
}

}  // namespace auren
