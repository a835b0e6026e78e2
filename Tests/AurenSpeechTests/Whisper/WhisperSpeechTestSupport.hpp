#pragma once

#include <whisper.h>

#include <filesystem>
#include <memory>

#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechSettings.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren::testsupport {

// Silences whisper.cpp's log lines.
inline void quietWhisper() {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
}

// Decoding bounded for the tiny model's random weights: a few tokens a
// window, every window heard as speech.
inline WhisperSpeechSettings tinyWhisperSettings() {
    WhisperSpeechSettings settings;
    settings.decoder.threads = 1;
    settings.decoder.maxTokens = 8;
    settings.decoder.noSpeechThreshold = 1.0F;
    return settings;
}

// The Whisper models under `root`, with dependencies that fetch nothing.
inline std::shared_ptr<const WhisperSpeechModels> whisperModelsAt(const std::filesystem::path& root) {
    WhisperSpeechModelsDependencies dependencies{.env = SystemEnv::host()};
    dependencies.pin = WhisperSpeechModels::pinnedLiveModel();
    return std::make_shared<const WhisperSpeechModels>(root, dependencies);
}

// The tiny model installed as the live model under `root`.
inline void installTinyLiveModel(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / std::string(WhisperSpeechModels::liveModel));
    TinyWhisperModel::write(root / std::string(WhisperSpeechModels::liveModel) / "ggml-base.bin");
}

}  // namespace auren::testsupport
