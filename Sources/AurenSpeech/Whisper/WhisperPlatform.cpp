#include <chrono>
#include <memory>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Whisper/WhisperLocales.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechSettings.hpp"

namespace auren {

namespace {

// The model file loaded for the analyzers alive now: loaded once, shared by
// all of them, freed with the last.
class WhisperPlatformLoadedModel {
public:
    std::shared_ptr<const WhisperModelContext> context(const std::filesystem::path& file) {
        MutexLock lock(mutex_);
        std::shared_ptr<const WhisperModelContext> context = context_.lock();
        if (!context || file_ != file) {
            context = WhisperModelContext::load(file);
            file_ = file;
            context_ = context;
        }
        return context;
    }

private:
    Mutex mutex_;
    std::filesystem::path file_ AUREN_GUARDED_BY(mutex_);
    std::weak_ptr<const WhisperModelContext> context_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace

SpeechPlatform SpeechPlatform::whisper(std::shared_ptr<const WhisperSpeechModels> models) {
    return whisper(std::move(models), WhisperSpeechSettings{});
}

SpeechPlatform SpeechPlatform::whisper(std::shared_ptr<const WhisperSpeechModels> models,
                                       const WhisperSpeechSettings& settings) {
    auto loaded = std::make_shared<WhisperPlatformLoadedModel>();
    WhisperSpeechSettings paced = settings;
    // Live decodes are timed, so that they keep up with the audio.
    if (!paced.tuning.clock) paced.tuning.clock = [] { return std::chrono::steady_clock::now(); };
    SpeechPlatform platform;
    // Both transcribers run on the same model, in every Whisper language.
    platform.supportedLocales = [](SpeechBackend, std::stop_token) { return WhisperLocales::supported(); };
    platform.installedLocales = [models](SpeechBackend, std::stop_token) {
        return models->modelFile() ? WhisperLocales::supported() : std::vector<std::string>{};
    };
    platform.isSpeechAvailable = [] { return WhisperModelContext::available(); };
    platform.supportedLocale = [](SpeechBackend, const std::string& locale, std::stop_token) {
        return WhisperLocales::supportedLocale(locale);
    };
    platform.assetStatus = [models](const Module& module, std::stop_token) {
        if (!WhisperLocales::supportedLocale(module.locale)) return AssetInventoryStatus::unsupported;
        if (models->modelFile()) return AssetInventoryStatus::installed;
        return models->installing() ? AssetInventoryStatus::downloading : AssetInventoryStatus::supported;
    };
    platform.assetInstallationRequest = [models](const Module&, std::stop_token) -> std::optional<AssetInstallation> {
        if (models->modelFile()) return std::nullopt;
        return AssetInstallation([models](std::stop_token token) { models->install(token); });
    };
    platform.makeAnalyzer = [models, loaded, settings = std::move(paced)](const Module& module) -> std::shared_ptr<SpeechAnalyzer> {
        const auto language = WhisperLocales::language(module.locale);
        if (!language) throw AurenError::unavailable("Speech transcription does not support " + module.locale + ".");
        const auto model = models->model();
        if (!model)
            throw AurenError::unavailable(LocalSpeechEngine::missingAssetsMessage(module.locale));
        auto decoder = std::make_unique<WhisperCppWindowDecoder>(loaded->context(model->file), settings.decoder);
        return std::make_shared<WhisperAnalyzer>(module, *language, std::move(decoder), settings.tuning, model->name);
    };
    platform.makeInputConverter = [](const Module&) {
        return std::make_unique<AnalyzerInputConverter>(WhisperAnalyzer::sampleRate);
    };
    return platform;
}

}  // namespace auren
