/*
 * Binds a speech service, the language scorer and the time limits into the functions the languages
 * stage calls. The lambdas own copies of the service's functions, so they stay usable after the
 * `service` parameter is gone.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"

#include <memory>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"

namespace auren {

LanguageDetectionDependencies LanguageDetectionDependencies::live() { return over(SpeechService::live()); }

LanguageDetectionDependencies LanguageDetectionDependencies::over(SpeechService service) {
    LanguageDetectionDependencies made;
    made.makeSpeech = [makeSession = service.makeSession](
                          const std::string& locale, SpeechBackend backend,
                          const std::vector<std::string>& contextualStrings, TranscriptUpdateHandler onUpdate,
                          std::stop_token caller) -> std::shared_ptr<LiveSpeechSession> {
        return makeSession(locale, backend, contextualStrings, true, std::move(onUpdate), std::move(caller));
    };
    made.modelStatus = [assetStatus = service.assetStatus](const std::string& locale, SpeechBackend backend,
                                                            std::stop_token caller) -> std::string {
        try {
            // Returned from inside the try so that a throwing check reaches the handlers below.
            return assetStatus(locale, backend, std::move(caller));
        } catch (const CancellationError&) {
            // This handler must stay ahead of the catch-all, which would otherwise report a
            // cancelled check as an unsupported language.
            throw;
        } catch (...) {
            return "unsupported";
        }
    };
    made.makeScorer = [] { return NaturalLanguageScorer().scorer(); };
    // For 600 s of audio, finishing speech gets 30 + 0.05 * 600 = 60 s.
    made.timeouts = StopTimeouts{std::chrono::seconds(5), std::chrono::seconds(30), 0.05};
    return made;
}

}  // namespace auren
