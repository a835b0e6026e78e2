/*
 * Copies a model file into a folder below the given root and builds a speech service on it, from
 * the models through the platform and the engine up to the service.
 */
#pragma once

#include <filesystem>
#include <memory>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Locales/RecognizerLocaleCache.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// The live speech engine on the Whisper model file `model`, installed under
// `root` as its live Whisper model.
inline SpeechService whisperLiveSpeech(const std::filesystem::path& model, const std::filesystem::path& root) {
    const auto folder = root / std::string(WhisperSpeechModels::liveModel);
    std::filesystem::create_directories(folder);
    // copy_file throws when the target already exists, so a root can be used for one call only,
    // unless the copy is removed in between.
    std::filesystem::copy_file(model, folder / "ggml-base.bin");
    WhisperSpeechModelsDependencies dependencies{.env = testEnv()};
    dependencies.pin = WhisperSpeechModels::pinnedLiveModel();
    return SpeechService::over(std::make_shared<const LocalSpeechEngine>(
        SpeechPlatform::whisper(std::make_shared<const WhisperSpeechModels>(root, dependencies)),
        std::make_shared<RecognizerLocaleCache>(), SpeechEngineLimits{}, testEnv()));
}

}  // namespace auren::testsupport
