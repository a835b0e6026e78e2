/*
 * Finds out which locales each recognizer offers and turns a locale and backend into a transcriber
 * module. Locale lists come through one time-bounded helper that answers with an empty list
 * instead of an error; where two lists are needed, a worker fetches one while the calling thread
 * fetches the other. Module making, by contrast, throws when a locale is refused.
 */
#include <algorithm>

#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"

namespace auren {

Module LocalSpeechEngine::moduleFor(const SpeechPlatform& platform, const std::string& locale, SpeechBackend backend,
                                    bool accurate, const std::stop_token& token) {
    if (locale.empty()) throw AurenError::invalidInput("Locale must not be empty.");
    if (backend == SpeechBackend::dictation) {
        const auto supported = platform.supportedLocale(SpeechBackend::dictation, locale, token);
        if (!supported) {
            throw AurenError::unavailable("Dictation transcription does not support " + shownInput(locale) + ".");
        }
        // `accurate` has no effect on dictation: both settings give this preset with volatile
        // results and confidences added.
        TranscriberOptions options = TranscriberPreset::timeIndexedLongDictation();
        options.reporting.insert(ReportingOption::volatileResults);
        options.attributes.insert(AttributeOption::transcriptionConfidence);
        // The module carries the locale the platform answered with, which may differ from the one
        // asked for; the error above shows the caller's own input.
        return Module{SpeechBackend::dictation, *supported, std::move(options)};
    }
    // An unavailable speech recognizer is not asked about locales and ends in the same refusal as
    // an unsupported locale.
    const auto supported =
        platform.isSpeechAvailable() ? platform.supportedLocale(SpeechBackend::speech, locale, token) : std::nullopt;
    if (!supported) throw AurenError::unavailable("Speech transcription does not support " + shownInput(locale) + ".");
    TranscriberOptions options;
    if (accurate) {
        // Time ranges have to be requested for word timings: ResultCollector makes no timed word
        // from a run without one.
        options.attributes = {AttributeOption::audioTimeRange, AttributeOption::transcriptionConfidence};
    } else {
        options = TranscriberPreset::timeIndexedProgressiveTranscription();
        options.attributes.insert(AttributeOption::transcriptionConfidence);
    }
    return Module{SpeechBackend::speech, *supported, std::move(options)};
}

std::vector<std::string> LocalSpeechEngine::boundedLocaleList(SpeechBackend backend, bool installed,
                                                              std::stop_token caller) const {
    if (caller.stop_requested()) return {};
    // The platform function is copied and the operation captures that copy, not the engine,
    // because it may still be running after the limit has passed and this call has returned.
    auto list = installed ? platform_.installedLocales : platform_.supportedLocales;
    auto race = ModelRace::firstOf(
        limits_.localeList, [list, backend](std::stop_token token) { return list(backend, token); }, caller);
    if (auto* locales = race.value()) return std::move(*locales);
    return {};
}

SpeechCapabilities LocalSpeechEngine::capabilities(SpeechBackend backend, std::stop_token caller) const {
    // Fetching both lists side by side keeps the wait near one `localeList` limit, given a free
    // worker: about 5 seconds at the default, not 10. The task works through `this`, and its
    // result is awaited below.
    auto installedTask = startTask(WorkerPool::current(), [this, backend, caller](std::stop_token) {
        return boundedLocaleList(backend, true, caller);
    });
    std::vector<std::string> supported = boundedLocaleList(backend, false, caller);
    std::vector<std::string> installed = installedTask.get();
    // Dictation counts as available when its supported list is not empty, so a list that timed out
    // makes it unavailable. This must be read before the list is moved into the result.
    const bool available = backend == SpeechBackend::speech ? platform_.isSpeechAvailable() : !supported.empty();
    std::sort(supported.begin(), supported.end());
    std::sort(installed.begin(), installed.end());
    return SpeechCapabilities{backend, available, std::move(supported), std::move(installed)};
}

RecognizerLocales LocalSpeechEngine::recognizerLocales(std::stop_token caller) const {
    auto dictationTask = startTask(WorkerPool::current(),
        [this, caller](std::stop_token) { return boundedLocaleList(SpeechBackend::dictation, false, caller); });
    const std::vector<std::string> speech = boundedLocaleList(SpeechBackend::speech, false, caller);
    const std::vector<std::string> dictation = dictationTask.get();
    const RecognizerLocales fresh(speech, dictation);
    // A cancel during the fetches leaves lists that say nothing about the platform, so it is
    // tested before the merge to keep them out of the cache.
    if (caller.stop_requested()) return RecognizerLocales::unknown();
    return localeCache_->merge(fresh);
}

std::string LocalSpeechEngine::defaultLocale(SpeechBackend backend, std::stop_token caller,
                                             const Environment& environment) const {
    // When the platform was slow or failed, the choice is made from an empty list.
    return DictationLanguage::preferredForSystem(capabilities(backend, caller).supportedLocales, environment);
}

Module LocalSpeechEngine::makeModule(const std::string& locale, SpeechBackend backend, bool accurate,
                                     std::stop_token caller) const {
    return moduleFor(platform_, locale, backend, accurate, caller);
}

}  // namespace auren
