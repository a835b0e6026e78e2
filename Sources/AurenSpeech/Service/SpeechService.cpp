/*
 * Binds each function of the service record to one shared engine. The functions add no logic of
 * their own: arguments, results and errors pass straight through, and the caller's stop token goes
 * along with each call. Every function holds the engine by shared pointer, so copies of the record
 * can outlive whoever built it.
 */
#include "AurenSpeech/Service/SpeechService.hpp"

#include <utility>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Sessions/LocalSpeechSession.hpp"

namespace auren {

SpeechService SpeechService::over(std::shared_ptr<const LocalSpeechEngine> engine) {
    SpeechService service;
    service.makeSession = [engine](const std::string& locale, SpeechBackend backend,
                                   const std::vector<std::string>& contextualStrings, bool accurate,
                                   TranscriptUpdateHandler onUpdate,
                                   std::stop_token caller) -> std::shared_ptr<SpeechSession> {
        // The engine is lent by reference for the length of this call; the session made keeps its
        // analyzer and converter but no engine. The handler is this call's own copy, so moving it
        // on leaves the function usable for the next session.
        return LocalSpeechSession::make(*engine, locale, backend, contextualStrings, accurate, std::move(onUpdate),
                                        caller);
    };
    service.transcribe = [engine](const std::string& file, const std::string& locale, SpeechBackend backend,
                                  TranscriptUpdateHandler onUpdate, std::stop_token caller) {
        return engine->transcribe(file, locale, backend, std::move(onUpdate), caller);
    };
    service.capabilities = [engine](SpeechBackend backend, std::stop_token caller) {
        return engine->capabilities(backend, caller);
    };
    service.recognizerLocales = [engine](std::stop_token caller) { return engine->recognizerLocales(caller); };
    service.defaultLocale = [engine](SpeechBackend backend, std::stop_token caller) {
        return engine->defaultLocale(backend, caller);
    };
    service.assetStatus = [engine](const std::string& locale, SpeechBackend backend, std::stop_token caller) {
        return engine->assetStatus(locale, backend, caller);
    };
    service.assetStatusOrUnknown = [engine](const std::string& locale, SpeechBackend backend,
                                            std::stop_token caller) {
        return engine->assetStatusOrUnknown(locale, backend, caller);
    };
    service.installAssets = [engine](const std::string& locale, SpeechBackend backend, std::stop_token caller) {
        engine->installAssets(locale, backend, caller);
    };
    return service;
}

SpeechService SpeechService::live() { return over(LocalSpeechEngine::live()); }

}  // namespace auren
