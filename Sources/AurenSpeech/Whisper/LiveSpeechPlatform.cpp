#include <memory>

#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"

namespace auren {

SpeechPlatform SpeechPlatform::live() {
    return composed(
        pocketsphinx(std::make_shared<const SpeechModelCatalog>(SpeechModelCatalog::systemModelsFolder)),
        whisper(std::make_shared<const WhisperSpeechModels>(WhisperSpeechModels::standard())));
}

}  // namespace auren
