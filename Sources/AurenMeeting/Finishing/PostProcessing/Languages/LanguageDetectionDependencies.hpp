#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Recorder/StopTimeouts.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageScorer.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// What the languages stage reaches the speech engine and the language scorer
// through. Every function may be called from any thread; the update callback
// handed to `makeSpeech` may be called on another thread than the one that
// made the session.
struct LanguageDetectionDependencies {
    // The speech sessions of every pass.
    LiveSpeechFactory makeSpeech;
    // The status of a language's speech model: "installed", "downloading",
    // "unsupported", or another text meaning not installed.
    std::function<std::string(const std::string& locale, SpeechBackend backend, std::stop_token caller)> modelStatus;
    // A new scorer for one merge, or for one run of a merge's windows scored
    // side by side; each is called on one thread at a time.
    std::function<LanguageScorer()> makeScorer;
    // Limits of model-status checks; none means no limits. The passes'
    // replays decode the saved audio to its end without a time limit.
    std::optional<StopTimeouts> timeouts;
    // The pool a model-status check under `timeouts` runs on; null: the
    // calling thread's (WorkerPool::current()). A post-processing run sets
    // its services' pool.
    WorkerPool* workers = nullptr;

    // The production value, made anew at each call: `over` this process's
    // speech engine.
    static LanguageDetectionDependencies live();

    // Sessions of `service` made with `accurate` true; its asset status, a
    // status that throws anything but a cancellation counting as
    // "unsupported"; a new CLD2 scorer at each call; 5 s to stop capture,
    // 30 s fixed and 0.05 s per audio second to finish speech.
    static LanguageDetectionDependencies over(SpeechService service);
};

}  // namespace auren
