/*
 * Adapts a speech service's session maker to the narrower signature of the live factory by fixing
 * one argument to false.
 */
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"

#include <utility>

namespace auren {

LiveSpeechFactory speechFactory(SpeechService service) {
    // Only makeSession is moved into the closure, so the factory stays usable after the service
    // parameter is gone.
    return [makeSession = std::move(service.makeSession)](
               const std::string& locale, SpeechBackend backend, const std::vector<std::string>& contextualStrings,
               TranscriptUpdateHandler onUpdate, std::stop_token caller) {
        return makeSession(locale, backend, contextualStrings, false, std::move(onUpdate), std::move(caller));
    };
}

std::shared_ptr<LiveSpeechSession> appleSpeechFactory(const std::string& locale, SpeechBackend backend,
                                                      const std::vector<std::string>& contextualStrings,
                                                      TranscriptUpdateHandler onUpdate, std::stop_token caller) {
    // Fetches the service and builds the factory on each call; neither is kept afterwards.
    return speechFactory(SpeechService::live())(locale, backend, contextualStrings, std::move(onUpdate),
                                                std::move(caller));
}

}  // namespace auren
