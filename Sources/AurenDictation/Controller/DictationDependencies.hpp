#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Power/PowerAssertionHandle.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptUpdate.hpp"
#include "AurenDictation/Controller/DictationCapture.hpp"
#include "AurenDictation/Controller/DictationSpeech.hpp"

namespace auren {

struct LiveDictationServices;

// What a recognizer session for one dictation is opened with.
struct DictationSpeechRequest {
    std::string locale;
    SpeechBackend backend = SpeechBackend::speech;
    std::vector<std::string> contextualStrings{};
    // Called by the recognizer on any thread with each update.
    std::function<void(const TranscriptUpdate&)> onUpdate{};
};

// The services a dictation controller reaches the machine through.
struct DictationDependencies {
    // The microphone authorization: "authorized", "denied", "restricted",
    // "notDetermined" or another word for any other state.
    std::function<std::string()> permission;
    // A new capture, not yet started.
    std::function<std::shared_ptr<DictationCapture>()> makeCapture;
    // Opens and starts a session (blocking; run on the worker pool); throws
    // when it cannot.
    std::function<std::shared_ptr<DictationSpeech>(const DictationSpeechRequest&)> makeSpeech;
    // Keeps the display awake until the handle is released; null when no
    // guard could be taken.
    std::function<std::shared_ptr<PowerAssertionHandle>(const std::string& reason)> keepDisplayAwake;

    // This machine's: the sound server's microphone permission, a new
    // capture of the default microphone for each dictation, the speech
    // engine's live session (not the accurate one) that hears only the
    // speech of the clip, and logind's "idle" inhibitor as the display guard
    // (a refusal is logged in "power" and the dictation goes on without).
    // Defined with the live services (AurenDictation/Live/).
    static DictationDependencies live();
    static DictationDependencies live(const LiveDictationServices& services);
};

}  // namespace auren
