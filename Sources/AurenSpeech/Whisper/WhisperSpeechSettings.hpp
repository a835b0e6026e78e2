#pragma once

#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"

namespace auren {

// How the Whisper platform's analyzers decode and slide their window.
struct WhisperSpeechSettings {
    WhisperCppWindowSettings decoder;
    WhisperAnalyzerTuning tuning;
};

}  // namespace auren
