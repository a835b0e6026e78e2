#include <memory>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechSettings.hpp"

namespace auren {

SpeechPlatform SpeechPlatform::live() {
    // Every live track and dictation of the process decodes on the host's
    // one thread budget.
    WhisperSpeechSettings whisperSettings;
    whisperSettings.decoder.budget = &SystemEnv::host().threadBudget();
    return composed(
        pocketsphinx(std::make_shared<const SpeechModelCatalog>(SpeechModelCatalog::systemModelsFolder)),
        whisper(std::make_shared<const WhisperSpeechModels>(WhisperSpeechModels::standard()), whisperSettings));
}

}  // namespace auren
