#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/SpeechCapabilities.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeech/Engine/Module.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Locales/RecognizerLocaleCache.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"

namespace auren {

// How long the engine waits for the recognizer platform.
struct SpeechEngineLimits {
    std::chrono::nanoseconds localeList = std::chrono::seconds(5);
    std::chrono::nanoseconds assetStatus = std::chrono::seconds(15);
    std::chrono::nanoseconds installation = std::chrono::seconds(900);
};

// The live speech engine: what the recognizer platform offers (capabilities,
// locales, the default locale), the status and installation of each locale's
// model files, the making of transcriber modules, and whole-file
// transcription. Every call that asks the platform is bounded in time, so a
// stalled platform cannot hang its caller. Calls may come from any thread;
// a caller's `std::stop_token` is its cancellation.
class LocalSpeechEngine {
public:
    // `env`, whose wall clock dates the transcripts, outlives the engine.
    LocalSpeechEngine(SpeechPlatform platform, std::shared_ptr<RecognizerLocaleCache> localeCache,
                      SpeechEngineLimits limits, const SystemEnv& env);

    // The engine of this process: pocketsphinx and Whisper over the installed models, with
    // the process's locale cache.
    static std::shared_ptr<const LocalSpeechEngine> live();

    const SpeechPlatform& platform() const noexcept { return platform_; }
    const SpeechEngineLimits& limits() const noexcept { return limits_; }

    // Capabilities and locales. None of these fail: a platform list that is
    // slow (past `limits().localeList`) or fails counts as empty.
    SpeechCapabilities capabilities(SpeechBackend backend, std::stop_token caller = {}) const;
    // Both recognizers' supported locales, merged into the locale cache so
    // that a list that came back empty keeps the one known before. In a
    // cancelled caller: both lists empty, the cache unchanged.
    RecognizerLocales recognizerLocales(std::stop_token caller = {}) const;
    // The supported locale closest to the user's languages and region.
    std::string defaultLocale(SpeechBackend backend, std::stop_token caller = {},
                              const Environment& environment = processEnvironment()) const;

    // The transcriber module for a locale and backend. Throws
    // "Locale must not be empty.", "Dictation transcription does not support
    // <locale>." or "Speech transcription does not support <locale>.".
    Module makeModule(const std::string& locale, SpeechBackend backend, bool accurate,
                      std::stop_token caller = {}) const;

    // Model files ("assets"): their status as "unsupported", "downloading",
    // "supported", "installed" or "unknown", within `limits().assetStatus`.
    std::string assetStatus(const std::string& locale, SpeechBackend backend, std::stop_token caller = {}) const;
    // The same, "unknown" for any failure.
    std::string assetStatusOrUnknown(const std::string& locale, SpeechBackend backend,
                                     std::stop_token caller = {}) const noexcept;
    // "Speech assets for <locale> are missing. Run murmel setup --locale
    // <locale> first.": the refusal of a locale whose model files are not
    // installed, naming the command that installs them.
    static std::string missingAssetsMessage(const std::string& locale);
    // Installs them within `limits().installation`; throws "Speech assets for
    // <locale> are not installed yet." when they are still missing after.
    void installAssets(const std::string& locale, SpeechBackend backend, std::stop_token caller = {}) const;
    // The module, once its model files are installed, within
    // `limits().assetStatus`; missingAssetsMessage otherwise.
    Module installedModule(const std::string& locale, SpeechBackend backend, bool accurate,
                           std::stop_token caller = {}) const;

    // Transcribes one local audio file (a path or a file:// URL, decoded with
    // FFmpeg) in one pass and returns a new transcript revision, dated by
    // the engine's wall clock, naming the model the analyzer ran on when it
    // names one (live Whisper: "Whisper base"). With
    // AUREN_SPEECH_PROBE=1 in the environment, the collection's counters go to
    // standard error as one JSON line. `onUpdate` receives every update while
    // the file is analysed. Throws "Transcription needs a local audio file."
    // for anything but a local file, the asset and locale errors above, the
    // file's and the analyzer's errors; never a partial transcript.
    Transcript transcribe(const std::string& file, const std::string& locale, SpeechBackend backend,
                          TranscriptUpdateHandler onUpdate, std::stop_token caller = {}) const;

    // Runs `operation(token)` within `timeout`: its value, or its own error;
    // "Speech model request timed out. Try again." when the limit passes
    // first; CancellationError when the caller is cancelled, before or during
    // the call (even when the operation had finished). The operation runs on
    // its own thread and may outlive the call: it must own what it uses.
    template <class Operation, class T = std::invoke_result_t<Operation&, std::stop_token>>
    static T boundedAssetCall(std::chrono::nanoseconds timeout, Operation operation, std::stop_token caller);

private:
    // makeModule over a platform, for operations that may outlive the engine.
    static Module moduleFor(const SpeechPlatform& platform, const std::string& locale, SpeechBackend backend,
                            bool accurate, const std::stop_token& token);
    std::vector<std::string> boundedLocaleList(SpeechBackend backend, bool installed, std::stop_token caller) const;

    SpeechPlatform platform_;
    std::shared_ptr<RecognizerLocaleCache> localeCache_;
    SpeechEngineLimits limits_;
    std::reference_wrapper<const SystemEnv> env_;
};

template <class Operation, class T>
T LocalSpeechEngine::boundedAssetCall(std::chrono::nanoseconds timeout, Operation operation, std::stop_token caller) {
    if (caller.stop_requested()) throw CancellationError();
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto race = ModelRace::firstOf(
        timeout,
        [operation = std::move(operation)](std::stop_token token) mutable {
            Outcome outcome;
            try {
                outcome.value.emplace(operation(token));
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        },
        caller);
    if (caller.stop_requested()) throw CancellationError();
    switch (race.kind()) {
        case ModelRace::Race<Outcome>::Kind::value: {
            Outcome& outcome = *race.value();
            if (outcome.error) std::rethrow_exception(outcome.error);
            return std::move(*outcome.value);
        }
        case ModelRace::Race<Outcome>::Kind::timedOut:
            throw AurenError::unavailable("Speech model request timed out. Try again.");
        case ModelRace::Race<Outcome>::Kind::failed: break;
    }
    throw CancellationError();
}

}  // namespace auren
