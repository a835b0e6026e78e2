/*
 * Builds the functions through which a dictation controller reaches the machine, using the given
 * services where they are set and the live ones otherwise. The lambdas keep copies of what they
 * need, so the services need not outlive the call. A detector that does not load or a display
 * guard that is refused is logged and becomes null, whereas errors from making the capture or the
 * speech session reach the caller.
 */
#include "AurenDictation/Live/LiveDictationServices.hpp"

#include <mutex>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenAudio/Power/PowerAssertion.hpp"
#include "AurenAudio/Power/PowerLog.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenDictation/Controller/DictationDependencies.hpp"
#include "AurenDictation/Live/MicrophoneCapture.hpp"
#include "AurenDictation/Live/SessionDictationSpeech.hpp"
#include "AurenDictation/Live/VoiceGatedSpeech.hpp"
#include "AurenDictation/Live/WhisperVoiceActivityReader.hpp"
#include "AurenWhisper/VoiceActivityModelLocation.hpp"

namespace auren {

namespace {

const Log& liveDictationLog() {
    static const Log log("dictation");
    return log;
}

// The dictation's voice activity reader; none (logged once a process) when
// the model is missing or does not load.
std::unique_ptr<VoiceActivityReader> liveVoiceActivity(const std::filesystem::path& model) {
    // An empty path returns without a log line; the gate then gets no reader and passes frames
    // straight on.
    if (model.empty()) return nullptr;
    try {
        return std::make_unique<WhisperVoiceActivityReader>(model);
    } catch (...) {
        // A reader is made for each dictation, so without this flag the same message would be
        // logged every time.
        static std::once_flag logged;
        const std::string description = errorDescription(std::current_exception());
        std::call_once(logged, [&] {
            liveDictationLog().error("No voice activity detection for dictation (%{public}s): %{public}s",
                                     {model.string(), description});
        });
        return nullptr;
    }
}

}  // namespace

std::filesystem::path LiveDictationServices::builtInVoiceActivityModel() {
    std::filesystem::path buildTreeModel;
#ifdef AUREN_SILERO_VAD_MODEL
    // Set only when the build defines the macro; otherwise the search below is handed an empty
    // path.
    buildTreeModel = AUREN_SILERO_VAD_MODEL;
#endif
    // A model that is not found becomes an empty path, which liveVoiceActivity takes as no
    // detector.
    return VoiceActivityModelLocation::find(VoiceActivityModelLocation::live(buildTreeModel)).value_or(
        std::filesystem::path{});
}

DictationDependencies DictationDependencies::live() { return live(LiveDictationServices{}); }

DictationDependencies DictationDependencies::live(const LiveDictationServices& services) {
    DictationDependencies d;
    d.permission = services.permission ? services.permission : [] { return AudioCapture::microphonePermission(); };
    d.makeCapture = [platform = services.capturePlatform]() -> std::shared_ptr<DictationCapture> {
        // The platform is asked for when a capture is made, not when the dependencies are built,
        // so each dictation gets its own.
        return MicrophoneCapture::make(platform ? platform() : AudioCapturePlatform::live());
    };
    d.makeSpeech = [speech = services.speech, model = services.voiceActivityModel](
                       const DictationSpeechRequest& request) -> std::shared_ptr<DictationSpeech> {
        const SpeechService service = speech ? speech() : SpeechService::live();
        // The request's onUpdate goes straight to the session, so updates do not pass through the
        // gate; only audio does.
        auto session = std::make_shared<SessionDictationSpeech>(service.makeSession(
            request.locale, request.backend, request.contextualStrings, false, request.onUpdate, {}));
        // The gate owns its reader, whose positions count from the first sample fed, so each
        // dictation needs a new one. It is made after the session, so a session that cannot open
        // costs no model load.
        return std::make_shared<VoiceGatedSpeech>(std::move(session), liveVoiceActivity(model));
    };
    d.keepDisplayAwake = [bus = services.bus](const std::string& reason) -> std::shared_ptr<PowerAssertionHandle> {
        // A throw from the constructor becomes the null that keepDisplayAwake allows, so the
        // caller needs no handler of its own.
        try {
            return std::make_shared<PowerAssertion>(reason, PowerAssertion::Kind::display, bus);
        } catch (...) {
            powerLog().error("No display-sleep assertion: %{public}s", {errorDescription(std::current_exception())});
            return nullptr;
        }
    };
    return d;
}

}  // namespace auren
