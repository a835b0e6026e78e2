#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/SpeechCapabilities.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "AurenSpeech/Sessions/SpeechSession.hpp"

namespace auren {

class LocalSpeechEngine;

// The speech engine as the rest of the system calls it: a record of
// functions, so that the meeting recorder, dictation and the command line
// can run against scripted fakes in their tests. `live()` is the engine of
// this process; each function behaves as the LocalSpeechEngine or
// LocalSpeechSession member of the same name.
struct SpeechService {
    std::function<std::shared_ptr<SpeechSession>(const std::string& locale, SpeechBackend backend,
                                                 const std::vector<std::string>& contextualStrings, bool accurate,
                                                 TranscriptUpdateHandler onUpdate, std::stop_token caller)>
        makeSession;
    std::function<Transcript(const std::string& file, const std::string& locale, SpeechBackend backend,
                             TranscriptUpdateHandler onUpdate, std::stop_token caller)>
        transcribe;
    std::function<SpeechCapabilities(SpeechBackend backend, std::stop_token caller)> capabilities;
    std::function<RecognizerLocales(std::stop_token caller)> recognizerLocales;
    std::function<std::string(SpeechBackend backend, std::stop_token caller)> defaultLocale;
    std::function<std::string(const std::string& locale, SpeechBackend backend, std::stop_token caller)> assetStatus;
    std::function<std::string(const std::string& locale, SpeechBackend backend, std::stop_token caller)>
        assetStatusOrUnknown;
    std::function<void(const std::string& locale, SpeechBackend backend, std::stop_token caller)> installAssets;

    static SpeechService over(std::shared_ptr<const LocalSpeechEngine> engine);
    static SpeechService live();
};

}  // namespace auren
