#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "AurenAudio/Capture/AudioCapturePlatform.hpp"
#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// What DictationDependencies::live reaches the machine through; each field
// defaults to this machine's own.
struct LiveDictationServices {
    // The microphone authorization (AudioCapture::microphonePermission).
    std::function<std::string()> permission;
    // The sound server a dictation's capture records from.
    std::function<AudioCapturePlatform()> capturePlatform;
    // The speech engine whose live sessions recognize a dictation.
    std::function<SpeechService()> speech;
    // Where the display-sleep guard (logind's "idle" inhibitor) is taken.
    SystemBusConnector bus = SystemBusConnector::live();
    // The voice activity model that keeps silence from the recognizer (the
    // one found beside the tool, in the support folder or in the build tree);
    // empty: every frame reaches it.
    std::filesystem::path voiceActivityModel = builtInVoiceActivityModel();

    // The Silero model in whisper.cpp's format where VoiceActivityModelLocation
    // finds it; empty when it is in none of its places.
    static std::filesystem::path builtInVoiceActivityModel();
};

}  // namespace auren
